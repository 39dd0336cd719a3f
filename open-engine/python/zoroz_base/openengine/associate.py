"""One track number per person across the cameras.

The 2D step numbers the people of each camera on its own. Before triangulation every camera's tracks
are matched to the first camera's by the epipolar geometry of the calibration: the cost of a pair of
tracks is the median distance (pixels) of one camera's joints from the epipolar lines of the other's,
over the frames and joints both see. The assignment of least total cost wins; a track whose cost stays
above MAX_COST px, or that shares too few joints with every reference track, keeps no number and is
left out of the motion (it is nobody the other cameras see).
"""

import itertools

import numpy as np

from . import files

MIN_CONF = 0.3
MIN_SHARED = 20
MAX_COST = 25.0


def _fundamental(a, b):
    """F with x_b^T F x_a = 0 for the cameras a, b (world-to-camera R, t; K)."""
    r = b["R"] @ a["R"].T
    t = b["t"] - r @ a["t"]
    tx = np.array([[0, -t[2], t[1]], [t[2], 0, -t[0]], [-t[1], t[0], 0]])
    return np.linalg.inv(b["K"]).T @ tx @ r @ np.linalg.inv(a["K"])


def _points(doc):
    """track -> {frame: (17, 3) array}"""
    out = {}
    for i, frame in enumerate(doc["frames"]):
        for person in frame:
            out.setdefault(int(person["track"]), {})[i] = np.asarray(person["kp"], dtype=np.float64)
    return out


def _cost(f, ref, other):
    dists = []
    for i in ref.keys() & other.keys():
        a, b = ref[i], other[i]
        seen = (a[:, 2] >= MIN_CONF) & (b[:, 2] >= MIN_CONF)
        if not np.any(seen):
            continue
        xa = np.column_stack([a[seen, :2], np.ones(int(seen.sum()))])
        xb = np.column_stack([b[seen, :2], np.ones(int(seen.sum()))])
        lines = xa @ f.T  # epipolar lines in b
        d = np.abs(np.sum(lines * xb, axis=1)) / np.maximum(np.hypot(lines[:, 0], lines[:, 1]), 1e-9)
        dists.extend(d.tolist())
    return (float(np.median(dists)) if len(dists) >= MIN_SHARED else np.inf), len(dists)


def _assign(costs, refs, others):
    """The matching of other tracks to reference tracks of least total finite cost."""
    if max(len(refs), len(others)) > 7:
        # Many people: the cheapest pairs first.
        best, used = {}, set()
        for (o, r) in sorted(costs, key=costs.get):
            if costs[o, r] <= MAX_COST and o not in best and r not in used:
                best[o] = r
                used.add(r)
        return best
    best, best_total = {}, (0, np.inf)
    small, large = (others, refs) if len(others) <= len(refs) else (refs, others)
    for perm in itertools.permutations(large, len(small)):
        pairs = list(zip(small, perm)) if small is others else [(o, r) for r, o in zip(small, perm)]
        kept = [(o, r) for o, r in pairs if costs[o, r] <= MAX_COST]
        total = (-len(kept), sum(costs[o, r] for o, r in kept))
        if total < best_total:
            best_total, best = total, dict(kept)
    return best


def associate(keypoints_dir, cams, calibration):
    """Renumbers the tracks of every camera's keypoints file in place (written whole) so that a
    number is one person in every camera. Returns {camera: {old: new}} for the log."""
    docs = {cam: files.read_json_file(keypoints_dir / f"{cam}.json") for cam in cams}
    geo = {cam: {"K": np.asarray(c["K"], dtype=np.float64), "R": np.asarray(c["R"], dtype=np.float64),
                 "t": np.asarray(c["t"], dtype=np.float64)} for cam, c in calibration["cameras"].items()}
    ref_cam = cams[0]
    ref = _points(docs[ref_cam])
    mapping = {ref_cam: {t: t for t in ref}}
    if len(ref) <= 1 and all(len(_points(docs[c])) <= 1 for c in cams):
        # One person everywhere: nothing to match.
        for cam in cams[1:]:
            mapping[cam] = {t: next(iter(ref), 0) for t in _points(docs[cam])}
    else:
        for cam in cams[1:]:
            other = _points(docs[cam])
            f = _fundamental(geo[ref_cam], geo[cam])
            costs = {(o, r): _cost(f, ref[r], other[o])[0] for o in other for r in ref}
            mapping[cam] = _assign(costs, list(ref), list(other))
    for cam in cams:
        if mapping[cam] == {t: t for t in _points(docs[cam])}:
            continue
        doc = docs[cam]
        doc["frames"] = [[dict(p, track=mapping[cam][int(p["track"])]) for p in frame
                          if int(p["track"]) in mapping[cam]] for frame in doc["frames"]]
        files.write_json(keypoints_dir / f"{cam}.json", doc)
    return mapping
