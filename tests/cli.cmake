# vornia-cli's take commands as child processes over generated footage.
vorn_add_test(tst_take_cli SOURCES cli/tst_take_cli.cpp LABELS integration)
add_dependencies(tst_take_cli vornia-cli lock_holder)
