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

# A cloud session in the real application against the loopback cloud program: sign-in through File >
# Login (xdotool, the stand-in browser), then uploads of a cloud project's videos (tests/ui/CloudDriver.cpp).
add_library(vorn_ui_cloud_driver SHARED ui/CloudDriver.cpp)
target_link_libraries(vorn_ui_cloud_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Test)
target_include_directories(vorn_ui_cloud_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_ui_cloud_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_cloud_session
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/cloud_session.sh $<TARGET_FILE:vornia> $<TARGET_FILE:vorn_ui_cloud_driver>
            $<TARGET_FILE:vornia-fakecloud> ${CMAKE_SOURCE_DIR}/tools/fakecloud/browser.sh)
set_tests_properties(ui_cloud_session PROPERTIES LABELS ui TIMEOUT 300 RESOURCE_LOCK xvfb)

# Local processing in the real application with the stand-in engine, driven through the window
# (tests/ui/LocalRunsDriver.cpp) on the demonstration project.
add_library(vorn_local_runs_driver SHARED ui/LocalRunsDriver.cpp)
target_link_libraries(vorn_local_runs_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Test)
target_include_directories(vorn_local_runs_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_local_runs_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_local_runs_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/local_runs_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_local_runs_driver> $<TARGET_FILE:vornia-demo-setup>)
set_tests_properties(ui_local_runs_screens PROPERTIES LABELS ui TIMEOUT 900 RESOURCE_LOCK xvfb)

# The open engine in the real application (same driver): test-pattern footage fails with the engine's
# "No person found", four copies of real footage with its "identical views".
add_test(NAME ui_open_engine_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/open_engine_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_local_runs_driver> $<TARGET_FILE:vornia-demo-setup> ${VORN_OPEN_GEOMETRY_FOR_TESTS})
set_tests_properties(ui_open_engine_screens PROPERTIES LABELS ui TIMEOUT 900 RESOURCE_LOCK xvfb)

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

# Cloud runs in the real application against the loopback cloud program: "Process all Takes" clicked
# with xdotool once signed in, a calibration then an action run completed with real outputs
# (tests/ui/CloudDriver.cpp, scenario "cloud-runs").
add_test(NAME ui_cloud_runs_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/cloud_runs_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_ui_cloud_driver> $<TARGET_FILE:vornia-fakecloud>
            ${CMAKE_SOURCE_DIR}/tools/fakecloud/browser.sh ${CMAKE_SOURCE_DIR}/tools/standin-engine/python)
set_tests_properties(ui_cloud_runs_screens PROPERTIES LABELS ui TIMEOUT 480 RESOURCE_LOCK xvfb)

# The take settings panels, the actor profiles list and the actor boxes in the real application with the
# stand-in engine (tests/ui/TakeSettingsDriver.cpp), then again at the window's minimum size.
add_library(vorn_take_settings_driver SHARED ui/TakeSettingsDriver.cpp)
target_link_libraries(vorn_take_settings_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Test)
target_include_directories(vorn_take_settings_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_take_settings_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_take_settings_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/take_settings_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_take_settings_driver> $<TARGET_FILE:vornia-demo-setup>)
set_tests_properties(ui_take_settings_screens PROPERTIES LABELS ui TIMEOUT 1200 RESOURCE_LOCK xvfb)
