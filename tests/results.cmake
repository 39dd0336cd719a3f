# The edit session with the editor stand-in as a real child process.
vorn_add_test(tst_edit_session SOURCES results/tst_edit_session.cpp projects/ProjectFixture.h LABELS integration)
# A project with processed action takes for the window checks of the edit session and the diagnosis export.
qt_add_executable(results_demo_project results/demo_project.cpp)
target_link_libraries(results_demo_project PRIVATE mc_all)

# The edit indicators of the takes list and the diagnosis export in the real application under Xvfb
# (results/EditDiagnosisDriver.cpp).
add_library(vorn_edit_diagnosis_driver SHARED results/EditDiagnosisDriver.cpp)
target_link_libraries(vorn_edit_diagnosis_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Test)
target_include_directories(vorn_edit_diagnosis_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_edit_diagnosis_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_edit_diagnosis_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/results/edit_diagnosis_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_edit_diagnosis_driver> $<TARGET_FILE:results_demo_project>
            ${CMAKE_SOURCE_DIR}/tools/standin-engine/bin/vorn-editor)
set_tests_properties(ui_edit_diagnosis_screens PROPERTIES LABELS ui TIMEOUT 420 RESOURCE_LOCK xvfb)

# The 3D scene service's conversions with the real balsam.
vorn_add_test(tst_scene3d_service SOURCES results/tst_scene3d_service.cpp LABELS integration)

# The animated figure beside the calibrated cameras and in the camera overlays, in the real application
# under Xvfb with GLX (tests/results/Scene3dDriver.cpp), on the demonstration project processed by the
# stand-in engine; the overlay is checked against the calibration by tests/results/scene3d_overlay_check.py.
add_library(vorn_scene3d_driver SHARED results/Scene3dDriver.cpp)
target_link_libraries(vorn_scene3d_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Test)
target_include_directories(vorn_scene3d_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_scene3d_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_scene3d_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/results/scene3d_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_scene3d_driver> $<TARGET_FILE:vornia-demo-setup> $<TARGET_FILE:vornia-cli>)
set_tests_properties(ui_scene3d_screens PROPERTIES LABELS ui TIMEOUT 900 RESOURCE_LOCK xvfb)
