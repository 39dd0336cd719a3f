vorn_add_test(tst_camera_models SOURCES config/tst_camera_models.cpp config/ConfigFixtures.h)
vorn_add_test(tst_calib SOURCES config/tst_calib.cpp config/ConfigFixtures.h)
vorn_add_test(tst_config_cli SOURCES config/tst_config_cli.cpp config/ConfigFixtures.h LABELS integration)
add_dependencies(tst_config_cli vornia-cli)
