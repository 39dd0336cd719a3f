vorn_add_test(tst_takes SOURCES takes/tst_take.cpp)
