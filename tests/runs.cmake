vorn_add_test(tst_runs SOURCES runs/tst_run_data.cpp)
