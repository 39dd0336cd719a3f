# The video fixture writes the benchmark's folder of camera videos.
if(TARGET vorn_testsupport)
    vorn_add_bench(bench_takes_videos SOURCES bench_takes_videos.cpp LIBS vorn_testsupport)
endif()
