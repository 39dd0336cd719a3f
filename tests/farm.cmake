# The array job and submit helper of tools/farm on a real single-node Slurm (munged, slurmctld and slurmd
# started by the test in a temporary folder and stopped by their process ids), with the stand-in engine.
# It processes takes, so it comes with local processing.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/processing/McTakeRunsLocalManager.h)
add_test(NAME tst_slurm_array
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/farm/tst_slurm_array.py $<TARGET_FILE:vornia-cli>
            ${CMAKE_SOURCE_DIR})
set_tests_properties(tst_slurm_array PROPERTIES LABELS integration TIMEOUT 900)
endif()
