# The edit session with the editor stand-in as a real child process.
vorn_add_test(tst_edit_session SOURCES results/tst_edit_session.cpp projects/ProjectFixture.h LABELS integration)
