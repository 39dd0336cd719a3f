"""The run folder's calibration files (calib/<camera>.pkl), read in every form engines write."""

import numpy as np

from zoroz_base.common import files


def read_calibration(path, error):
    """(record, K, Rt, (width, height)) of one calibration file; error(message) is raised for a file
    that is unreadable or lacks K or the extrinsics (Rt, or R and t)."""
    try:
        data = files.read_pickle(path)
    except Exception as e:
        raise error(f"unreadable calibration file {path}: {e}") from None
    if not isinstance(data, dict) or "K" not in data:
        raise error(f"calibration file without K: {path}")
    k = np.asarray(data["K"], dtype=np.float64).reshape(3, 3)
    if "Rt" in data:
        rt = np.asarray(data["Rt"], dtype=np.float64).reshape(3, 4)
    elif "R" in data and "t" in data:
        rt = np.hstack([np.asarray(data["R"], dtype=np.float64).reshape(3, 3),
                        np.asarray(data["t"], dtype=np.float64).reshape(3, 1)])
    else:
        raise error(f"calibration file without extrinsics (Rt or R and t): {path}")
    if "imgWidth" in data and "imgHeight" in data and int(data["imgWidth"]) > 0:
        size = (int(data["imgWidth"]), int(data["imgHeight"]))
    elif "frame" in data:
        size = (int(np.shape(data["frame"])[1]), int(np.shape(data["frame"])[0]))
    else:
        size = (int(round(2 * k[0, 2])), int(round(2 * k[1, 2])))
    return data, k, rt, size
