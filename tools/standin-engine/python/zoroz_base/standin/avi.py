"""Small uncompressed AVI files (24-bit BGR) for the visualisation outputs.

Written by hand so the stand-in needs no video library; FFmpeg and OpenCV read them back with exact
size, frame rate and frame count.
"""

import struct

import numpy as np

from . import files


def _chunk(fourcc, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return fourcc + struct.pack("<I", len(payload)) + payload + pad


def _list(kind, payload):
    return b"LIST" + struct.pack("<I", len(payload) + 4) + kind + payload


def frames_for(label_index, width, height, count):
    """Frames with a camera-specific background and a bar that moves across them."""
    base = np.array([(40 + 53 * label_index) % 200, (90 + 31 * label_index) % 200, 120], dtype=np.uint8)
    out = []
    for k in range(count):
        img = np.empty((height, width, 3), dtype=np.uint8)
        img[:] = base
        x = int((width - 8) * k / max(count - 1, 1))
        img[:, x:x + 8] = 235
        img[height // 2 - 2:height // 2 + 2, :] = 20
        out.append(img)
    return out


def write_avi(path, frames, fps):
    if not frames:
        raise ValueError("a video needs at least one frame")
    height, width, _ = frames[0].shape
    stride = (width * 3 + 3) & ~3
    frame_size = stride * height
    movi = bytearray(b"movi")
    index = bytearray()
    for img in frames:
        if img.shape != (height, width, 3) or img.dtype != np.uint8:
            raise ValueError("all frames must be uint8 images of one size")
        rows = np.zeros((height, stride), dtype=np.uint8)
        rows[:, :width * 3] = img[::-1].reshape(height, width * 3)  # DIB rows run bottom-up
        index += b"00db" + struct.pack("<III", 0x10, len(movi), frame_size)
        movi += _chunk(b"00db", rows.tobytes())
    usec = int(round(1_000_000 / fps))
    avih = struct.pack("<14I", usec, frame_size * int(round(fps)), 0, 0x10, len(frames), 0, 1, frame_size,
                       width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1000, int(round(fps * 1000)), 0,
                       len(frames), frame_size, 0xFFFFFFFF, 0, 0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, frame_size, 0, 0, 0, 0)
    hdrl = _list(b"hdrl", _chunk(b"avih", avih) + _list(b"strl", _chunk(b"strh", strh) + _chunk(b"strf", strf)))
    body = b"AVI " + hdrl + b"LIST" + struct.pack("<I", len(movi)) + bytes(movi) + _chunk(b"idx1", bytes(index))
    files.write_bytes(path, b"RIFF" + struct.pack("<I", len(body)) + body)


def write_camera_video(path, camera_index, seconds=1.0, fps=10.0, width=96, height=64):
    count = max(2, int(round(seconds * fps)))
    write_avi(path, frames_for(camera_index, width, height, count), fps)
