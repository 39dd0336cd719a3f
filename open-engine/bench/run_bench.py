#!/usr/bin/python3
"""Figures of the open engine's own steps (the geometry program has its own benchmark):

1. clap delays found from the audio of generated footage (4 cameras, claps 0, 120, 240, 360 ms apart);
2. 2D keypoints on one core: time per frame of the whole step against the pose model's bare
   inference on the same frames in the same run, for each back end.

    run_bench.py POSE_DIR [--frames N]      (POSE_DIR: an installed <root>/pose)
Prints a Markdown table.
"""

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
from zoroz_base.openengine import sync  # noqa: E402

DATA = Path("/usr/share/doc/opencv-doc/examples/data")


def clap_video(path, clap_s):
    clap = f"+if(between(t\\,{clap_s}\\,{clap_s + 0.03})\\,0.9*sin(2*PI*1800*t)*exp(-(t-{clap_s})*150)\\,0)"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=4",
                    "-f", "lavfi", "-i", f"aevalsrc=0.004*(random(0)-0.5){clap}:s=48000:d=4", "-c:v", "libx264",
                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", str(path)], check=True)


def bench_sync(work):
    want = [0, 120, 240, 360]
    videos = {}
    for i, d in enumerate(want, 1):
        videos[f"cam{i:02d}"] = work / f"cam{i:02d}.mp4"
        clap_video(videos[f"cam{i:02d}"], 1.0 + d / 1000.0)
    found = sync.find_delays(videos, (0.0, 3.0))
    return [(cam, w, found[cam]) for cam, w in zip(videos, want)]


def bench_pose(pose_dir, video, frames, backend):
    out = subprocess.run(["taskset", "-c", "0", "node", str(pose_dir / "keypoints.js"), "bench", "--video", str(video),
                          "--frames", str(frames), "--backend", backend], capture_output=True, text=True,
                         env={"PATH": "/usr/bin:/bin", "OMP_NUM_THREADS": "1"})
    if out.returncode != 0:
        raise SystemExit(out.stderr)
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("pose_dir", type=Path)
    p.add_argument("--frames", type=int, default=30)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        rows = bench_sync(work)
        print("| camera | clap delay made (ms) | found (ms) | error (frames at 30 fps) |")
        print("| --- | --- | --- | --- |")
        for cam, want, got in rows:
            print(f"| {cam} | {want} | {got} | {abs(got - want) / (1000 / 30):.2f} |")
        print()
        messi = work / "messi.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", str(DATA / "messi5.jpg"), "-t", "3", "-r",
                        "10", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-pix_fmt", "yuv420p", str(messi)], check=True)
        print("| footage | back end | frames | people per frame | bare inference (ms) | step per frame (ms) | "
              "step per person / bare inference |")
        print("| --- | --- | --- | --- | --- | --- | --- |")
        for name, video in (("vtest.avi", DATA / "vtest.avi"), ("messi5.jpg", messi)):
            for backend in ("wasm", "cpu"):
                r = bench_pose(a.pose_dir, video, a.frames if backend == "wasm" else max(3, a.frames // 6), backend)
                ratio = r["step_per_person_ms"] / r["bare_inference_ms"] if r["bare_inference_ms"] else 0.0
                print(f"| {name} | {backend} | {r['frames']} | {r['people_per_frame']} | {r['bare_inference_ms']} | "
                      f"{r['step_ms_per_frame']} | {ratio:.1f} |")


if __name__ == "__main__":
    main()
