vorn_add_bench(bench_formats SOURCES formats_pickle.cpp)
