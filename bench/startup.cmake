# Start-up: the first frames of the application's windows against a bare Qt Quick window's, each a
# fresh process on the same virtual display (the recorder is preloaded into the unchanged program).
add_library(vorn_bench_frames SHARED startup_frames.cpp)
target_link_libraries(vorn_bench_frames PRIVATE Qt6::Gui Qt6::Quick)
set_target_properties(vorn_bench_frames PROPERTIES AUTOMOC OFF)
add_executable(bench_startup bench_startup.cpp startup_frames.cpp)
target_link_libraries(bench_startup PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml)
target_compile_definitions(bench_startup PRIVATE
    VORN_BENCH_FRAMES_LIB="$<TARGET_FILE:vorn_bench_frames>" VORN_APP_PATH="$<TARGET_FILE:vornia>")
add_dependencies(bench_startup vorn_bench_frames vornia vornia_app)
