# Qt Quick tests of the takes screen over the real back end: a real project in a private home, the real
# project manager, take list and take video models (tests/takesview/tst_*.qml).
vorn_add_test(tst_takesview_qml SOURCES takesview/tst_takesview_qml.cpp
    LIBS Qt6::QuickTest Qt6::QuickControls2 zoroz_qml
    ENV "VORN_FONT_SIZE_NORMAL=14;QT_QUICK_CONTROLS_STYLE=Material;QT_QUICK_CONTROLS_HOVER_ENABLED=1")
target_compile_definitions(tst_takesview_qml PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/takesview")

# The folder import and the takes screen in the real application under Xvfb, driven by a preloaded
# library (takesview/ImportDriver.cpp) with generated camera videos.
add_library(vorn_import_driver SHARED takesview/ImportDriver.cpp)
target_link_libraries(vorn_import_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Test)
target_include_directories(vorn_import_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_import_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_import_folder_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/takesview/import_folder_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_import_driver>)
# One virtual display at a time: parallel "xvfb-run -a" starts can pick the same display number.
set_tests_properties(ui_import_folder_screens PROPERTIES LABELS ui TIMEOUT 420 RESOURCE_LOCK xvfb)

# What the takes screens tell: reasons under invalid import rows, tool tips under the pointer, names that
# look like markup, a rename, the warnings of an empty scan and of a folder that is no project
# (takesview/ScreensDriver.cpp).
add_library(vorn_screens_driver SHARED takesview/ScreensDriver.cpp)
target_link_libraries(vorn_screens_driver PRIVATE Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Test)
target_include_directories(vorn_screens_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(vorn_screens_driver PRIVATE VORNIA_VERSION="${VORNIA_VERSION}")
add_test(NAME ui_import_reasons_screens
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/takesview/import_reasons_screens.sh $<TARGET_FILE:vornia>
            $<TARGET_FILE:vorn_screens_driver>)
set_tests_properties(ui_import_reasons_screens PROPERTIES LABELS ui TIMEOUT 420 RESOURCE_LOCK xvfb)
add_dependencies(tst_takesview_qml lock_holder)
