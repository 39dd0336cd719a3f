vorn_add_test(tst_takes SOURCES takes/tst_take.cpp)
vorn_add_test(tst_take_name_links SOURCES takes/tst_take_name_links.cpp)
vorn_add_test(tst_take_parts SOURCES takes/tst_take_parts.cpp)
