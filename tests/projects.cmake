vorn_add_test(tst_projects SOURCES projects/tst_project.cpp projects/ProjectFixture.h)
vorn_add_test(tst_project_manager SOURCES projects/tst_project_manager.cpp projects/ProjectFixture.h)
