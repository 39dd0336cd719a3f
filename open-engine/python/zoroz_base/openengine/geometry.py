"""Calls of the geometry program (calibration, motion) and the conversion of its JSON output into
the calibration files the application imports."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np

from zoroz_base.common import calibration

from . import files


def program():
    given = os.environ.get("VORN_OPEN_GEOMETRY")
    if given:
        return given
    # <root>/python/lib/python3.10/site-packages/zoroz_base/openengine/geometry.py -> <root>/bin
    return str(Path(__file__).resolve().parents[6] / "bin" / "vorn-open-geometry")


def valid_camera_name(name):
    return isinstance(name, str) and name not in ("", ".", "..") and "/" not in name and "\\" not in name \
        and "\0" not in name


def run(args, on_percent, codes, error):
    """Runs the program; its failure becomes error(message, code of the operation's table)."""
    try:
        proc = subprocess.Popen([program()] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, text=True)
    except OSError as e:
        raise error(f"cannot start the geometry program {program()}: {e}") from None
    for line in proc.stdout:
        if line.startswith("PROGRESS "):
            try:
                on_percent(float(line.split()[1]))
            except ValueError:
                pass
    err = proc.stderr.read()
    status = proc.wait()
    if status == 0:
        return
    if status == 2:
        for line in reversed(err.strip().splitlines()):
            try:
                doc = json.loads(line)
            except ValueError:
                continue
            if isinstance(doc, dict) and isinstance(doc.get("error"), str):
                raise error(f"{doc['error']}: {doc.get('message', '')}", codes.get(doc["error"], ""))
    raise error(f"the geometry program failed (exit status {status}): {err.strip()[-2000:]}")


def _matrix(value, shape, what, error):
    try:
        m = np.array(value, dtype=np.float64)
    except (TypeError, ValueError):
        m = None
    if m is None or m.shape != shape or not np.all(np.isfinite(m)):
        raise error(f"calibration output: {what} must be a finite {shape} matrix")
    return m


def read_calibration_json(path, cams, error):
    try:
        doc = files.read_json_file(path)
        cameras = doc["cameras"]
        out = {"reprojection_error_px": float(doc["reprojection_error_px"]), "cameras": {}}
        volume = doc.get("capture_volume") or {}
        out["volume"] = (_matrix(volume.get("min"), (3,), "capture_volume.min", error),
                         _matrix(volume.get("max"), (3,), "capture_volume.max", error))
    except (OSError, ValueError, KeyError, TypeError) as e:
        raise error(f"unreadable calibration output {path}: {e}") from None
    for cam in cams:
        c = cameras.get(cam) if isinstance(cameras, dict) else None
        if not isinstance(c, dict):
            raise error(f"calibration output lacks camera {cam}")
        r = _matrix(c.get("R"), (3, 3), f"{cam}.R", error)
        if abs(np.linalg.det(r) - 1.0) > 1e-3:
            raise error(f"calibration output: {cam}.R is not a rotation")
        out["cameras"][cam] = {"K": _matrix(c.get("K"), (3, 3), f"{cam}.K", error), "R": r,
                               "t": _matrix(c.get("t"), (3,), f"{cam}.t", error),
                               "dist": _matrix(c.get("dist", [0.0] * 5), (5,), f"{cam}.dist", error)}
    return out


def calibration_records(calib, intrinsics):
    """camera -> the engine's calibration record (the keys the application reads)."""
    lo, hi = calib["volume"]
    volume = np.array([[x, y, z] for z in (lo[2], hi[2]) for x, y in ((lo[0], lo[1]), (hi[0], lo[1]), (hi[0], hi[1]),
                                                                     (lo[0], hi[1]))], dtype=np.float64)
    records = {}
    for i, (cam, c) in enumerate(calib["cameras"].items()):
        intr = intrinsics[cam]
        records[cam] = {"deviceId": f"open-{i + 1:02d}", "cameraId": intr["take_id"], "K": c["K"],
                        "distCoeffs": c["dist"].reshape(5, 1), "hasK": True, "hasRt": True,
                        "Rt": np.hstack([c["R"], c["t"].reshape(3, 1)]),
                        "imgWidth": np.int64(intr["width"]), "imgHeight": np.int64(intr["height"]),
                        "reprojectionError": float(calib["reprojection_error_px"]),
                        "ConvexCaptureVolume": volume.copy()}
    return records


def read_calibration_pickle(path, error):
    """K, R, t, distortion and image size of one calibration file, in every form engines write."""
    data, k, rt, size = calibration.read_calibration(path, error)
    dist = np.zeros(5)
    for key in ("distCoeffs", "dist", "D"):
        if key in data:
            flat = np.asarray(data[key], dtype=np.float64).reshape(-1)
            dist[:min(5, flat.size)] = flat[:5]
            break
    return {"K": k, "R": rt[:, :3], "t": rt[:, 3], "dist": dist, "size": size}


def write_calibration_json(calib_dir, cams, out, error):
    """The geometry program's calibration file from a run's calib/<cam>.pkl files."""
    cameras = {}
    for cam in cams:
        path = calib_dir / f"{cam}.pkl"
        if not path.is_file():
            raise error(f"no calibration for camera {cam}: {path}")
        rec = read_calibration_pickle(path, error)
        cameras[cam] = {"K": rec["K"].tolist(), "dist": rec["dist"].tolist(), "R": rec["R"].tolist(),
                        "t": rec["t"].tolist(), "width": rec["size"][0], "height": rec["size"][1]}
    files.write_json(out, {"cameras": cameras, "reprojection_error_px": 0.0,
                           "capture_volume": {"min": [-2.0, -2.0, 0.0], "max": [2.0, 2.0, 2.2]}})


MAX_MAPPING_BYTES = 1024 * 1024


def skeleton_of(rig_dir, out, error):
    """The geometry program's skeleton file from the rig's bone mapping (`mapping_body.csv`, a header
    line and then "source,target" per bone), or None when the run has no rig with a mapping."""
    if rig_dir is None:
        return None
    mapping = rig_dir / "mapping_body.csv"
    if not mapping.exists():
        return None
    if not mapping.is_file() or mapping.stat().st_size > MAX_MAPPING_BYTES:
        raise error(f"the rig's bone mapping is not a regular file of at most 1 MB: {mapping}")
    import csv
    bones = []
    with open(mapping, newline="", encoding="utf-8-sig") as f:
        for n, row in enumerate(csv.reader(f)):
            if n == 0 or not row or all(not cell.strip() for cell in row):
                continue
            if len(row) < 2 or not row[0].strip() or not row[1].strip():
                raise error(f"line {n + 1} of the rig's bone mapping {mapping} is not 'source,target'")
            bones.append({"source": row[0].strip(), "target": row[1].strip()})
    if not bones:
        raise error(f"the rig's bone mapping {mapping} names no bone")
    files.write_json(out, {"rig": rig_dir.name, "bones": bones})
    return out
