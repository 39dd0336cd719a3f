# Qt Quick tests of the takes screen over the real back end: a real project in a private home, the real
# project manager, take list and take video models (tests/takesview/tst_*.qml).
vorn_add_test(tst_takesview_qml SOURCES takesview/tst_takesview_qml.cpp
    LIBS Qt6::QuickTest Qt6::QuickControls2 zoroz_qml
    ENV "VORN_FONT_SIZE_NORMAL=14;QT_QUICK_CONTROLS_STYLE=Material;QT_QUICK_CONTROLS_HOVER_ENABLED=1")
target_compile_definitions(tst_takesview_qml PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/takesview")
