# What a user sees: the real application on a virtual X display.
add_test(NAME ui_window_title
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/window_title.sh $<TARGET_FILE:vornia> "Vorn Pro ${VORNIA_VERSION}")
set_tests_properties(ui_window_title PROPERTIES LABELS ui TIMEOUT 120 RESOURCE_LOCK xvfb)

# The project screens driven end to end in the real application: a small library preloaded into the
# program walks through them by the window's objects (tests/ui/SmokeDriver.cpp).
add_library(vorn_ui_driver SHARED ui/SmokeDriver.cpp)
target_link_libraries(vorn_ui_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Test)
target_include_directories(vorn_ui_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_ui_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_smoke_project_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/smoke_project_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_ui_driver>)
set_tests_properties(ui_smoke_project_screens PROPERTIES LABELS ui TIMEOUT 420 RESOURCE_LOCK xvfb)

# Synchronised playback of an imported four-camera take in the real application
# (tests/ui/PlaybackDriver.cpp): play, pause, seek on the timeline, frame steps and the counters.
add_library(vorn_playback_driver SHARED ui/PlaybackDriver.cpp)
target_link_libraries(vorn_playback_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Test)
target_include_directories(vorn_playback_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_playback_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_playback_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/playback_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_playback_driver>)
set_tests_properties(ui_playback_screens PROPERTIES LABELS ui TIMEOUT 420 RESOURCE_LOCK xvfb)
