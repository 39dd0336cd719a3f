"""Whole-file writes and the engine's pickle format.

Every output is written to a temporary file beside its target and renamed into place, so a run that
is killed half-way never leaves half a file behind for the application to trip over.
"""

import io
import json
import os
import pickle
import stat
import tempfile
from pathlib import Path

# What an engine's own files module passes on (it adds write_pickle, from pickle_writer).
__all__ = ["MAX_JSON_BYTES", "MAX_PICKLE_BYTES", "VIDEO_EXTENSIONS", "camera_videos", "read_json_file", "read_pickle",
           "read_regular", "write_bytes", "write_json"]

VIDEO_EXTENSIONS = (".mp4", ".avi", ".mov", ".flv", ".wmv", ".mkv")


def _file_mode():
    # mkstemp creates 0600 files; outputs get the ordinary mode the process's umask gives.
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


_FILE_MODE = _file_mode()


def pickle_protocol(variable):
    """The pickle protocol the environment variable of that name asks for (Python's default when unset)."""
    text = os.environ.get(variable, "")
    if not text:
        return pickle.DEFAULT_PROTOCOL
    value = int(text)
    if not 2 <= value <= pickle.HIGHEST_PROTOCOL:
        raise ValueError(f"{variable} must be 2..{pickle.HIGHEST_PROTOCOL}, not {text}")
    return value


def write_bytes(path, data):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix="." + path.name + ".", suffix=".tmp", dir=path.parent)
    try:
        with os.fdopen(fd, "wb") as f:
            os.fchmod(f.fileno(), _FILE_MODE)
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def write_json(path, value):
    write_bytes(path, (json.dumps(value, indent=2) + "\n").encode("utf-8"))


def pickle_writer(protocol_variable):
    """An engine's write_pickle(path, value): pickles in the protocol its environment variable names."""
    def write_pickle(path, value):
        write_bytes(path, pickle.dumps(value, protocol=pickle_protocol(protocol_variable)))
    return write_pickle


# The globals a pickle of plain containers and NumPy arrays needs, in every protocol NumPy 1.24 writes.
_ALLOWED_GLOBALS = {
    ("numpy.core.multiarray", "_reconstruct"),
    ("numpy.core.multiarray", "scalar"),
    ("numpy.core.numeric", "_frombuffer"),
    ("numpy", "ndarray"),
    ("numpy", "dtype"),
    ("_codecs", "encode"),
    ("builtins", "set"),
    ("builtins", "frozenset"),
    ("builtins", "complex"),
    ("builtins", "bytearray"),
    ("collections", "OrderedDict"),
}


class _DataUnpickler(pickle.Unpickler):
    # Run-folder pickles are data; refusing every other global keeps a foreign file from running code.
    def find_class(self, module, name):
        if (module, name) in _ALLOWED_GLOBALS:
            return super().find_class(module, name)
        raise pickle.UnpicklingError(f"global {module}.{name} is not allowed in a data pickle")


MAX_PICKLE_BYTES = 64 * 1024 * 1024


def read_regular(path, limit):
    """The bytes of a regular file of at most limit bytes, opened without blocking (a FIFO or device
    put in a file's place is refused, never waited on)."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
            raise ValueError(f"{path} is not a regular file")
        data = f.read(limit + 1)
    if len(data) > limit:
        raise ValueError(f"{path} is larger than {limit} bytes")
    return data


def read_pickle(path):
    return _DataUnpickler(io.BytesIO(read_regular(path, MAX_PICKLE_BYTES))).load()


def camera_videos(videos_dir):
    """The camera videos of a run folder: camera id (file stem) -> path, sorted by id."""
    videos_dir = Path(videos_dir)
    if not videos_dir.is_dir():
        raise FileNotFoundError(f"videos folder not found: {videos_dir}")
    found = {}
    for entry in sorted(videos_dir.iterdir()):
        if entry.is_file() and entry.suffix.lower() in VIDEO_EXTENSIONS:
            found[entry.stem] = entry
    if not found:
        raise FileNotFoundError(f"no camera videos in {videos_dir}")
    return found


MAX_JSON_BYTES = 256 * 1024 * 1024


def read_json_file(path, limit=MAX_JSON_BYTES):
    """A JSON document from a regular file of at most limit bytes, opened without blocking."""
    return json.loads(read_regular(path, limit).decode("utf-8"))
