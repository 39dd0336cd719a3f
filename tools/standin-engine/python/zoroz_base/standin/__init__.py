"""Internals of the stand-in engine: file writers and the operations."""
