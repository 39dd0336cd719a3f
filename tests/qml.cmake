# Qt Quick tests of the QML module (tests/qml/tst_*.qml), run offscreen. The normal font size is set
# to 14 so that the tests see the controls follow the font variables; hover effects are on, as on a
# desktop (the offscreen platform turns them off).
qt_add_executable(tst_qml qml/tst_qml.cpp)
set_target_properties(tst_qml PROPERTIES AUTOMOC ON)
target_link_libraries(tst_qml PRIVATE Qt6::QuickTest Qt6::QuickControls2 zoroz_qml vorn_testsupport)
add_dependencies(tst_qml vornia_data vornia-decoder)
add_test(NAME tst_qml COMMAND tst_qml -input ${CMAKE_CURRENT_SOURCE_DIR}/qml)
set_tests_properties(tst_qml PROPERTIES
    LABELS unit TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VORN_FONT_SIZE_NORMAL=14;QT_QUICK_CONTROLS_STYLE=Material;QT_QUICK_CONTROLS_HOVER_ENABLED=1")

# The real application under Xvfb: its start leaves no QML warning in the log.
add_test(NAME ui_start_log_clean
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/qml/start_log_clean.sh $<TARGET_FILE:vornia> "Vorn Pro ${VORNIA_VERSION}")
set_tests_properties(ui_start_log_clean PROPERTIES LABELS ui TIMEOUT 120 RESOURCE_LOCK xvfb)
