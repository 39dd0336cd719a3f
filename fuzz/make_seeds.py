"""Writes small pickles as CPython with NumPy writes them (protocols 2, 4 and 5) into a folder, as seeds
for the pickle reader's fuzz target."""
import pickle
import sys

import numpy as np

out = sys.argv[1]
values = {
    "calib": {
        "cameraId": "cam01", "imgWidth": 64, "imgHeight": np.int64(48), "hasK": True, "hasRt": False,
        "K": np.array([[50.0, 0, 32], [0, 50.0, 24], [0, 0, 1]], dtype=np.float32),
        "distCoeffs": np.zeros((5, 1)), "Rt": np.eye(3, 4), "R": np.eye(3), "t": np.zeros(3),
        "frame": np.arange(4 * 3 * 3, dtype=np.uint8).reshape(4, 3, 3),
    },
    "timing": {"crop_duration_ms": 1200, "cams_delays_ms": {"cam01": 0, "cam02": np.int64(-33)}},
    "mixed": [None, True, 2**70, -1, 0.5, "text ü", b"", b"\x00\xff", (1, (2,)), {1: "a", "b": [3]}],
    "arrays": [np.asfortranarray(np.ones((2, 3), dtype=">f8")), np.array(["ab", "c"]), np.array(7),
               np.zeros((0, 3)), np.array([True, False]), np.arange(3, dtype=np.complex64),
               np.float16(1.5), np.bool_(False), np.uint64(2**63)],
}
for name, value in values.items():
    for proto in (2, 4, 5):
        with open("%s/%s-p%d.pkl" % (out, name, proto), "wb") as f:
            pickle.dump(value, f, protocol=proto)
