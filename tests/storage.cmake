vorn_add_test(tst_storage SOURCES storage/tst_storage.cpp)
