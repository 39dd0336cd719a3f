# Run preparation: run folders and engine settings files, with the engine settings catalogue asked of the
# engine launcher running the stand-in engine.
vorn_add_test(tst_run_prep SOURCES processing/tst_run_prep.cpp LABELS integration TIMEOUT 300)
# The engine process with the stand-in engine on run folders and settings made by run preparation.
vorn_add_test(tst_engine_process SOURCES processing/tst_engine_process.cpp LABELS integration TIMEOUT 600)
add_dependencies(tst_engine_process vorn_ops_error_tables)
# The local run job's body against the stand-in engine: statuses, one message per tick, abort, failure.
vorn_add_test(tst_run_job SOURCES processing/tst_run_job.cpp LABELS integration TIMEOUT 600)
add_dependencies(tst_run_job vorn_ops_error_tables)
# The local runs manager in a project: pick order, aborts, restore, service state, whole runs.
vorn_add_test(tst_local_runs SOURCES processing/tst_local_runs.cpp LABELS integration TIMEOUT 900)
add_dependencies(tst_local_runs vorn_ops_error_tables)
# Cloud runs against the loopback cloud: scheduling, uploads, whole runs, endings, resume, downloads.
vorn_add_test(tst_cloud_runs SOURCES processing/tst_cloud_runs.cpp cloud/CloudFixture.h cloud/CloudFixture.cpp
    LIBS vorn_fakecloud LABELS integration TIMEOUT 600)
# A cloud run whose process is killed while its job polls resumes in the next process without new cloud
# objects: the test starts cloud_run_process (the application's services without the window) as a child.
qt_add_executable(cloud_run_process processing/cloud_run_process.cpp)
target_link_libraries(cloud_run_process PRIVATE mc_all)
add_dependencies(cloud_run_process vornia_data)
vorn_add_test(tst_cloud_kill SOURCES processing/tst_cloud_kill.cpp cloud/CloudFixture.h cloud/CloudFixture.cpp
    LIBS vorn_fakecloud LABELS integration TIMEOUT 600)
add_dependencies(tst_cloud_kill cloud_run_process)
