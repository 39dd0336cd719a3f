vorn_add_bench(bench_formats SOURCES formats_pickle.cpp)
vorn_add_bench(bench_json SOURCES formats_json.cpp)
