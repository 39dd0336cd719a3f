"""The open engine's file helpers: the shared ones (zoroz_base.common.files), with pickles written in the
protocol VORN_OPEN_ENGINE_PICKLE_PROTOCOL names (2..5; Python's default when unset)."""

from zoroz_base.common.files import *  # noqa: F401,F403
from zoroz_base.common.files import pickle_writer

write_pickle = pickle_writer("VORN_OPEN_ENGINE_PICKLE_PROTOCOL")
