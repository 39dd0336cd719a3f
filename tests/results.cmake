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
