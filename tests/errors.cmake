# The error-code library.
vorn_add_test(tst_errors SOURCES errors/tst_errors.cpp LIBS vorn_errors)
# Reads the exported tables and runs the export tool.
add_dependencies(tst_errors vorn_ops_error_tables vorn-errors-export)

# A program that links only the library and names none of the tables: every operation must still
# find its table, i.e. no table file may be dropped by the linker.
add_executable(tst_errors_registry errors/tst_errors_registry.cpp)
target_link_libraries(tst_errors_registry PRIVATE vorn_errors)
set_target_properties(tst_errors_registry PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
add_test(NAME tst_errors_registry COMMAND tst_errors_registry)
set_tests_properties(tst_errors_registry PROPERTIES LABELS unit TIMEOUT 60)
