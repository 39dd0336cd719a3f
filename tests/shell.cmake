vorn_add_test(tst_shell SOURCES shell/tst_shell.cpp)
vorn_add_test(tst_app_start SOURCES shell/tst_app_start.cpp LABELS integration)
add_dependencies(tst_app_start vornia)
vorn_add_test(tst_unique_name SOURCES shell/tst_unique_name.cpp)
