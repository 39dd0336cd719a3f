"""2D keypoints through the pose program (Node, models shipped in its npm packages)."""

import os
import subprocess
from pathlib import Path

from . import files

JOINTS = 17


class PoseError(RuntimeError):
    pass


def pose_dir():
    given = os.environ.get("VORN_OPEN_POSE_DIR")
    if given:
        return Path(given)
    # <root>/python/lib/python3.10/site-packages/zoroz_base/openengine/pose.py -> <root>/pose
    return Path(__file__).resolve().parents[6] / "pose"


def keypoints(video, cam, out, start_s, duration_s, max_people, fps, boxes, on_percent):
    out.parent.mkdir(parents=True, exist_ok=True)
    cmd = [os.environ.get("VORN_OPEN_NODE", "node"), str(pose_dir() / "keypoints.js"), "run", "--video", str(video),
           "--camera", cam, "--out", str(out), "--start-s", f"{max(start_s, 0.0):.3f}",
           "--max-people", str(max_people)]
    if duration_s > 0:
        cmd += ["--duration-s", f"{duration_s:.3f}"]
    if fps > 0:
        cmd += ["--fps", f"{fps:g}"]
    if boxes:
        files.write_json(out.parent / f".{cam}_boxes.json", boxes)
        cmd += ["--boxes", str(out.parent / f".{cam}_boxes.json")]
    env = dict(os.environ)
    env.setdefault("OMP_NUM_THREADS", "1")
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env,
                            text=True)
    for line in proc.stdout:
        if line.startswith("PROGRESS "):
            try:
                on_percent(float(line.split()[1]))
            except ValueError:
                pass
    err = proc.stderr.read()
    if proc.wait() != 0:
        message = err.strip().splitlines()[-1] if err.strip() else f"exit status {proc.returncode}"
        raise PoseError(f"2D keypoints of {cam} failed: {message}")


def people_seen(path):
    """Number of frames in which at least one person was found."""
    doc = files.read_json_file(path)
    return sum(1 for frame in doc.get("frames", []) if frame)


def to_tracks(path, delay_ms):
    """The engine's 2D track file of one camera from its keypoints file."""
    doc = files.read_json_file(path)
    fps = float(doc["fps"])
    tracks = {}
    for i, frame in enumerate(doc["frames"]):
        for person in frame:
            tracks.setdefault(int(person["track"]) + 1, []).append(
                {"t_ms": int(round(i * 1000.0 / fps)), "bbox_tlbr": person["box"], "keypoints": person["kp"]})
    return {"camera_id": doc["camera"], "image_size": [doc["width"], doc["height"]], "fps": fps,
            "frame_count": len(doc["frames"]), "delay_ms": int(delay_ms),
            "tracks": [{"track_id": t, "frames": frames} for t, frames in sorted(tracks.items())]}


def tracks_to_keypoints(tracks_dir, out_dir, error):
    """Keypoints files (one list of people per frame) from the 2D track files, edited or not.
    Returns the camera names in order."""
    found = sorted(tracks_dir.glob("*.json")) if tracks_dir.is_dir() else []
    if not found:
        raise error(f"no 2D track files in {tracks_dir}")
    cams = []
    for f in found:
        try:
            doc = files.read_json_file(f)
            fps = float(doc["fps"])
            width, height = (int(v) for v in doc["image_size"])
            count = int(doc.get("frame_count", 0))
            frames = [[] for _ in range(count)]
            for track in doc["tracks"]:
                for entry in track["frames"]:
                    i = int(round(float(entry["t_ms"]) * fps / 1000.0))
                    kp = [[float(v) for v in k[:3]] for k in entry["keypoints"]]
                    if len(kp) != JOINTS or i < 0:
                        raise ValueError(f"a frame of track {track['track_id']} is not {JOINTS} keypoints")
                    while len(frames) <= i:
                        frames.append([])
                    frames[i].append({"track": int(track["track_id"]) - 1, "kp": kp})
        except (OSError, ValueError, KeyError, TypeError) as e:
            raise error(f"unreadable 2D track file {f}: {e}") from None
        files.write_json(out_dir / f"{f.stem}.json", {"camera": f.stem, "width": width, "height": height, "fps": fps,
                                                      "frames": frames})
        cams.append(f.stem)
    return cams
