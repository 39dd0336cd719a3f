vorn_add_test(tst_import SOURCES import/tst_import.cpp LABELS integration TIMEOUT 600)
vorn_add_test(tst_take_video_import SOURCES import/tst_take_video_import.cpp LABELS integration)
