# vornia-cli's take commands as child processes over generated footage.
vorn_add_test(tst_take_cli SOURCES cli/tst_take_cli.cpp LABELS integration)
add_dependencies(tst_take_cli vornia-cli lock_holder)
# take process with the stand-in engine: runs of several takes, failures, aborts, processes side by side.
# They need local processing, which comes in its own change (tst_take_cli covers the refusals meanwhile).
if(EXISTS ${CMAKE_SOURCE_DIR}/src/processing/McTakeRunsLocalManager.h)
    vorn_add_test(tst_take_process SOURCES cli/tst_take_process.cpp LABELS integration TIMEOUT 1200)
    add_dependencies(tst_take_process vornia-cli)
endif()
