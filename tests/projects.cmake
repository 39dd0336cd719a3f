vorn_add_test(tst_projects SOURCES projects/tst_project.cpp projects/ProjectFixture.h)
