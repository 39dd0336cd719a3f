"""What every engine of this contract does alike: whole-file writes, the data-only pickle reader and
the reading of the engine settings file. One source, copied into each engine's zoroz_base on install."""
