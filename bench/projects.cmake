vorn_add_bench(bench_projects SOURCES bench_projects.cpp)
