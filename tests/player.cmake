# The synchronised player over the real decoder process: frames to the paint items, seeks and steps,
# take switches, a killed decoder, time-outs and shutdown.
vorn_add_test(tst_player SOURCES player/tst_player.cpp LIBS mc_all Qt6::Multimedia LABELS integration)
add_dependencies(tst_player vornia-decoder)
