vorn_add_test(tst_pickle SOURCES formats/tst_pickle.cpp)
vorn_add_test(tst_yaml SOURCES formats/tst_yaml.cpp)
