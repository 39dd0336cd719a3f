#!/usr/bin/python3
"""Draws the 2D keypoints of one frame onto that frame of the video, as a PNG file.

    draw_keypoints.py VIDEO KEYPOINTS_JSON FRAME OUT.png [--start-s S]

FRAME is the index in the keypoints file (frame i is at start + i / fps seconds of the video).
"""

import argparse
import json
import subprocess
import sys

import numpy as np

BONES = [(5, 7), (7, 9), (6, 8), (8, 10), (5, 6), (5, 11), (6, 12), (11, 12), (11, 13), (13, 15), (12, 14),
         (14, 16), (0, 1), (0, 2), (1, 3), (2, 4)]
COLOURS = [(255, 64, 64), (64, 200, 255), (255, 220, 0), (160, 255, 96), (255, 128, 255), (255, 160, 64)]


def frame_at(video, seconds, width, height):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-ss", f"{seconds:.3f}", "-i", video, "-frames:v", "1", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw[:width * height * 3], dtype=np.uint8).reshape(height, width, 3).copy()


def dot(img, x, y, r, colour):
    h, w, _ = img.shape
    ys, xs = np.ogrid[:h, :w]
    img[(xs - x) ** 2 + (ys - y) ** 2 <= r * r] = colour


def line(img, a, b, colour, width=2):
    n = int(max(abs(b[0] - a[0]), abs(b[1] - a[1]))) + 1
    for t in np.linspace(0.0, 1.0, n):
        x, y = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
        x0, y0 = int(round(x)), int(round(y))
        img[max(0, y0 - width // 2):y0 + width // 2 + 1, max(0, x0 - width // 2):x0 + width // 2 + 1] = colour


def main():
    p = argparse.ArgumentParser()
    p.add_argument("video")
    p.add_argument("keypoints")
    p.add_argument("frame", type=int)
    p.add_argument("out")
    p.add_argument("--start-s", type=float, default=0.0)
    p.add_argument("--min-score", type=float, default=0.2)
    a = p.parse_args()
    doc = json.load(open(a.keypoints, encoding="utf-8"))
    if not 0 <= a.frame < len(doc["frames"]):
        sys.exit(f"frame {a.frame} is not in {a.keypoints} ({len(doc['frames'])} frames)")
    w, h = doc["width"], doc["height"]
    img = frame_at(a.video, a.start_s + a.frame / doc["fps"], w, h)
    for person in doc["frames"][a.frame]:
        colour = COLOURS[person["track"] % len(COLOURS)]
        kp = person["kp"]
        for i, j in BONES:
            if kp[i][2] >= a.min_score and kp[j][2] >= a.min_score:
                line(img, kp[i][:2], kp[j][:2], colour)
        for x, y, c in kp:
            if c >= a.min_score:
                dot(img, x, y, 3, (255, 255, 255))
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{w}x{h}", "-i", "-",
                    a.out], input=img.tobytes(), check=True)


if __name__ == "__main__":
    main()
