# The inference-engine generation task against the stand-in generator and small scripted generators.
vorn_add_test(tst_trt_gen SOURCES diagnostics/tst_trt_gen.cpp LABELS integration TIMEOUT 300)
