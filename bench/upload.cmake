# A 2 GiB upload over HTTPS to the loopback cloud program: the uploader against curl -T, and its memory.
vorn_add_bench(bench_upload SOURCES bench_upload.cpp)
target_compile_definitions(bench_upload PRIVATE VORN_FAKECLOUD_PATH="$<TARGET_FILE:vornia-fakecloud>")
add_dependencies(bench_upload vornia-fakecloud)
