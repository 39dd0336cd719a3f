#!/usr/bin/python3
"""A small stand-in of the geometry program for the pipeline's tests: the command lines, progress
lines, outputs and failures of the real one, without its estimation.

calibrate: IDENTICAL_VIEWS when every camera's keypoints are the same, TOO_FEW_POINTS when fewer
than 20 frames show a person; else cameras on a 4 m circle looking at the centre.
motion: one actor per track seen, a still stick figure, GLB key frames from 0 to the duration.
"""

import argparse
import json
import math
import sys
from pathlib import Path

STANDIN = Path(__file__).resolve().parents[2] / "tools" / "standin-engine" / "python"


def fail(code, message):
    print(json.dumps({"error": code, "message": message}), file=sys.stderr)
    sys.exit(2)


def load_keypoints(folder):
    found = {}
    for f in sorted(Path(folder).glob("*.json")):
        doc = json.loads(f.read_text(encoding="utf-8"))
        if isinstance(doc, dict) and "frames" in doc and "camera" in doc:
            found[doc["camera"]] = doc
    if not found:
        fail("BAD_INPUT", f"no keypoints files in {folder}")
    return found


def calibrate(args):
    intr = json.loads(Path(args.intrinsics).read_text(encoding="utf-8"))["cameras"]
    kps = load_keypoints(args.keypoints_dir)
    print("PROGRESS 10", flush=True)
    frames = [json.dumps(doc["frames"]) for doc in kps.values()]
    if len(kps) > 1 and all(f == frames[0] for f in frames):
        fail("IDENTICAL_VIEWS", "all cameras see the same image")
    seen = min(sum(1 for fr in doc["frames"] if fr) for doc in kps.values())
    if seen < 20:
        fail("TOO_FEW_POINTS", f"a person is seen in only {seen} frames of some camera")
    cameras = {}
    names = sorted(intr)
    for i, cam in enumerate(names):
        a = 2 * math.pi * i / len(names)
        c = [4 * math.cos(a), 4 * math.sin(a), 1.5]
        f = [-c[0], -c[1], 0.0]
        n = math.hypot(f[0], f[1])
        f = [f[0] / n, f[1] / n, 0.0]
        right = [f[1], -f[0], 0.0]
        down = [0.0, 0.0, -1.0]
        r = [right, down, f]
        t = [-sum(r[k][j] * c[j] for j in range(3)) for k in range(3)]
        cameras[cam] = dict(intr[cam], R=r, t=t)
    Path(args.out).write_text(json.dumps({"cameras": cameras, "reprojection_error_px": 0.42,
                                          "capture_volume": {"min": [-2, -2, 0], "max": [2, 2, 2.2]}}))
    print("PROGRESS 100", flush=True)


def motion(args):
    sys.path.insert(0, str(STANDIN))
    from zoroz_base.standin import glb  # noqa: E402
    kps = load_keypoints(args.keypoints_dir)
    tracks = sorted({p["track"] for doc in kps.values() for fr in doc["frames"] for p in fr})
    if not tracks:
        fail("NO_PERSON", "no person in the keypoints")
    out = Path(args.out_dir)
    out.mkdir(parents=True, exist_ok=True)
    n = int(args.duration_ms * args.fps / 1000) + 1
    actors = [{"track": t, "frames": [[[0.0, 0.0, 1.0]] * 17] * n} for t in tracks]
    (out / "pose3d.json").write_text(json.dumps({"fps": args.fps, "actors": actors}))
    for i, _ in enumerate(tracks, 1):
        glb.write_actors_glb(out / f"actor{i}.glb", [i], args.duration_ms / 1000.0, {})
    print("PROGRESS 100", flush=True)


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("calibrate")
    c.add_argument("--intrinsics", required=True)
    c.add_argument("--keypoints-dir", required=True)
    c.add_argument("--subject-height-m", type=float, required=True)
    c.add_argument("--out", required=True)
    m = sub.add_parser("motion")
    m.add_argument("--calibration", required=True)
    m.add_argument("--keypoints-dir", required=True)
    m.add_argument("--fps", type=float, required=True)
    m.add_argument("--duration-ms", type=int, required=True)
    m.add_argument("--skeleton")
    m.add_argument("--out-dir", required=True)
    a = p.parse_args()
    calibrate(a) if a.cmd == "calibrate" else motion(a)


if __name__ == "__main__":
    main()
