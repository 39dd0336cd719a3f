vorn_add_bench(bench_scene3d SOURCES bench_scene3d.cpp)
