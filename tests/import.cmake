vorn_add_test(tst_import SOURCES import/tst_import.cpp LABELS integration TIMEOUT 600)
