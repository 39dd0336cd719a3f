vorn_add_bench(bench_runs SOURCES bench_runs.cpp)
