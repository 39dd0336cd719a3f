# Qt Quick tests of the take settings panels, the actor profiles list and the camera models dialog over
# the real back end: a real local project in a private home, real videos imported into its takes
# (tests/takesettings/tst_*.qml).
vorn_add_test(tst_takesettings_qml SOURCES takesettings/tst_takesettings_qml.cpp
    LIBS Qt6::QuickTest Qt6::QuickControls2 zoroz_qml
    ENV "VORN_FONT_SIZE_NORMAL=14;QT_QUICK_CONTROLS_STYLE=Material;QT_QUICK_CONTROLS_HOVER_ENABLED=1")
target_compile_definitions(tst_takesettings_qml PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/takesettings")
