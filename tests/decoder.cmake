# The decoder process, driven through the player's link.
vorn_add_test(tst_decoder SOURCES decoder/tst_decoder.cpp LIBS mc_decoderlink LABELS integration)
add_dependencies(tst_decoder vornia-decoder)
