#!/usr/bin/python3
"""Checks the camera overlay against the calibration: for each "ROOT camera timestampMs x y w h" line of
the window driver's report, the figure's root joint (node actor1_Hips of the GLB) at the animation's
time is placed in the world from the GLB's own data (its key frames, interpolated linearly, and the
static transforms of its parent nodes), projected through the camera's K and Rt from its calibration
file, scaled from image to overlay pixels and compared with where the marker was drawn.

    scene3d_overlay_check.py REPORT GLB CALIB_DIR FPS [LIMIT_PX]

The animation stands one frame ahead of the videos' time stamp: time = timestamp + 1000 / FPS ms.
"""
import json
import pickle
import struct
import sys

import numpy as np


def read_glb(path):
    data = open(path, "rb").read()
    magic, _, _ = struct.unpack_from("<III", data, 0)
    assert magic == 0x46546C67, "not a GLB file"
    offset, doc, binary = 12, None, b""
    while offset < len(data):
        length, kind = struct.unpack_from("<II", data, offset)
        chunk = data[offset + 8:offset + 8 + length]
        if kind == 0x4E4F534A:
            doc = json.loads(chunk)
        elif kind == 0x004E4942:
            binary = chunk
        offset += 8 + length
    return doc, binary


def accessor(doc, binary, index):
    acc = doc["accessors"][index]
    view = doc["bufferViews"][acc["bufferView"]]
    n = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}[acc["type"]]
    start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
    values = np.frombuffer(binary, dtype="<f4", count=acc["count"] * n, offset=start)
    return values.reshape(acc["count"], n) if n > 1 else values


def quat_matrix(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def node_matrix(node):
    m = np.eye(4)
    m[:3, :3] = quat_matrix(node.get("rotation", [0, 0, 0, 1])) @ np.diag(node.get("scale", [1, 1, 1]))
    m[:3, 3] = node.get("translation", [0, 0, 0])
    return m


def root_position(doc, binary, name, t_s):
    nodes = doc["nodes"]
    index = next(i for i, n in enumerate(nodes) if n.get("name") == name)
    local = np.array(nodes[index].get("translation", [0, 0, 0]), dtype=float)
    for ch in doc["animations"][0]["channels"]:
        if ch["target"]["node"] == index and ch["target"]["path"] == "translation":
            sampler = doc["animations"][0]["samplers"][ch["sampler"]]
            times = accessor(doc, binary, sampler["input"])
            values = accessor(doc, binary, sampler["output"])
            local = np.array([np.interp(t_s, times, values[:, k]) for k in range(3)])
    parent_of = {c: i for i, n in enumerate(nodes) for c in n.get("children", [])}
    world = np.append(local, 1.0)
    p = parent_of.get(index)
    while p is not None:
        world = node_matrix(nodes[p]) @ world
        p = parent_of.get(p)
    return world[:3]


def main():
    report, glb_path, calib_dir, fps = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    limit = float(sys.argv[5]) if len(sys.argv) > 5 else 10.0
    doc, binary = read_glb(glb_path)
    rows = [line.split() for line in open(report) if line.startswith("ROOT ")]
    if len(rows) < 2:
        print("expected two ROOT lines in the report, found %d" % len(rows))
        return 1
    failed, seen = False, []
    for _, camera, ts, x, y, w, h in rows:
        calib = pickle.load(open("%s/%s.pkl" % (calib_dir, camera), "rb"))
        K, Rt = np.asarray(calib["K"], float), np.asarray(calib["Rt"], float)
        t_ms = float(ts) + 1000.0 / fps
        world = root_position(doc, binary, "actor1_Hips", t_ms / 1000.0)
        cam = Rt[:, :3] @ world + Rt[:, 3]
        u = K[0, 0] * cam[0] / cam[2] + K[0, 2]
        v = K[1, 1] * cam[1] / cam[2] + K[1, 2]
        px, py = u * float(w) / calib["imgWidth"], v * float(h) / calib["imgHeight"]
        d = ((px - float(x)) ** 2 + (py - float(y)) ** 2) ** 0.5
        print("%s at %s ms (animation %.1f ms): root %s projects to (%.1f, %.1f), drawn at (%s, %s): %.2f px"
              % (camera, ts, t_ms, np.round(world, 3).tolist(), px, py, x, y, d))
        failed |= not d <= limit
        seen.append((float(x), float(y)))
    moved = ((seen[0][0] - seen[-1][0]) ** 2 + (seen[0][1] - seen[-1][1]) ** 2) ** 0.5
    print("the root moved %.1f px between the two times" % moved)
    if moved < 5:
        print("the figure did not move between the two times")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
