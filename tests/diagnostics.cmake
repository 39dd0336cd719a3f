# The inference-engine generation task against the stand-in generator and small scripted generators.
vorn_add_test(tst_trt_gen SOURCES diagnostics/tst_trt_gen.cpp LABELS integration TIMEOUT 300)
# The diagnosis archive through the project manager, read back with Python's zipfile; a signed-in cloud
# project against the loopback cloud.
vorn_add_test(tst_diagnosis SOURCES diagnostics/tst_diagnosis.cpp projects/ProjectFixture.h
    cloud/CloudFixture.h cloud/CloudFixture.cpp LIBS vorn_fakecloud LABELS integration)
