"""The open processing engine: pipeline entry, progress objects and operations."""
