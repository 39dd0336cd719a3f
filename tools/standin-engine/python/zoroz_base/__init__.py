"""Stand-in of the processing engine's base package, for tests and demonstrations only.

It follows the engine's public contract (pipeline entry, progress objects, run-folder outputs) and
nothing else; see tools/standin-engine/README.md.
"""
