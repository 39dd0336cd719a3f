# Playback through the decoder process; the fixture writes the videos.
if(TARGET vorn_testsupport)
    vorn_add_bench(bench_decoder SOURCES bench_decoder.cpp LIBS vorn_testsupport mc_decoder)
    add_dependencies(bench_decoder vornia-decoder)
endif()
