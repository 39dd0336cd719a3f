# What a user sees: the real application on a virtual X display.
add_test(NAME ui_window_title
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui/window_title.sh $<TARGET_FILE:vornia> "Vorn Pro ${VORNIA_VERSION}")
set_tests_properties(ui_window_title PROPERTIES LABELS ui TIMEOUT 120)
