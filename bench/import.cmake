# The video fixture writes the benchmark's folder of camera videos.
if(TARGET vorn_testsupport)
    vorn_add_bench(bench_import SOURCES bench_import.cpp LIBS vorn_testsupport)
endif()
