# The engine launcher with the stand-in engine, and the generator and editor stand-ins, as child
# processes (Debian's python3, OpenCV for the videos, Qt's balsam for the animations).
vorn_add_test(tst_engine SOURCES engine/tst_engine.cpp LABELS integration TIMEOUT 300)
add_dependencies(tst_engine vorn_ops_error_tables)
