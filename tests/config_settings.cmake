vorn_add_test(tst_config_settings SOURCES config_settings/tst_settings.cpp)
vorn_add_test(tst_config_profiles SOURCES config_settings/tst_profiles.cpp)
vorn_add_test(tst_config_settings_qml SOURCES config_settings/tst_settings_qml.cpp LIBS Qt6::QuickTest)
target_compile_definitions(tst_config_settings_qml PRIVATE
    QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml/config_settings")
