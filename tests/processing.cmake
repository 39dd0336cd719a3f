# Run preparation: run folders and engine settings files, with the engine settings catalogue asked of the
# engine launcher running the stand-in engine.
vorn_add_test(tst_run_prep SOURCES processing/tst_run_prep.cpp LABELS integration TIMEOUT 300)
