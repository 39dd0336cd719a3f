"""The actor profile measured from a take's 3D joints: the skeleton a later take recognises the
person by (the engine's "actor_profile" file)."""

import numpy as np

NAMES = ["nose", "left_eye", "right_eye", "left_ear", "right_ear", "left_shoulder", "right_shoulder",
         "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_hip", "right_hip", "left_knee",
         "right_knee", "left_ankle", "right_ankle"]
# joint -> (parent, rest direction in the body's frame: x to the person's left, y forward, z up)
PARENTS = {
    "left_hip": (None, (1, 0, 0)), "right_hip": ("left_hip", (-1, 0, 0)),
    "left_knee": ("left_hip", (0, 0, -1)), "right_knee": ("right_hip", (0, 0, -1)),
    "left_ankle": ("left_knee", (0, 0, -1)), "right_ankle": ("right_knee", (0, 0, -1)),
    "left_shoulder": ("left_hip", (0, 0, 1)), "right_shoulder": ("right_hip", (0, 0, 1)),
    "left_elbow": ("left_shoulder", (1, 0, 0)), "right_elbow": ("right_shoulder", (-1, 0, 0)),
    "left_wrist": ("left_elbow", (1, 0, 0)), "right_wrist": ("right_elbow", (-1, 0, 0)),
    "nose": ("left_shoulder", (-0.5, 0.3, 1)), "left_eye": ("nose", (0.5, -0.3, 0.5)),
    "right_eye": ("nose", (-0.5, -0.3, 0.5)), "left_ear": ("left_eye", (1, -1, 0)),
    "right_ear": ("right_eye", (-1, -1, 0)),
}
# The nose is about this share of the stature above the ground.
NOSE_SHARE = 0.93


def measure(actor):
    """Skeleton of one actor of pose3d.json ({"frames": [[[x, y, z] or null] x17]}), or None when too
    few frames show the whole body."""
    frames = [f for f in actor["frames"] if f and all(p is not None for p in f)]
    if len(frames) < 5:
        return None
    pts = np.asarray(frames, dtype=np.float64)  # frames x 17 x 3
    index = {n: i for i, n in enumerate(NAMES)}
    joints = []
    for name in NAMES:
        parent, direction = PARENTS[name]
        d = np.asarray(direction, dtype=np.float64)
        d /= np.linalg.norm(d)
        if parent is None:
            offset = np.array([0.0, 0.0, float(np.median(pts[:, index[name], 2]))])
        else:
            length = float(np.median(np.linalg.norm(pts[:, index[name]] - pts[:, index[parent]], axis=1)))
            offset = d * length
        joints.append({"name": name, "parent": parent, "offset_m": [round(float(v), 4) for v in offset]})
    ears = (pts[:, index["left_ear"]] + pts[:, index["right_ear"]]) / 2
    ear_offset = float(np.median(np.linalg.norm(ears - pts[:, index["left_ear"]], axis=1)))
    joints.append({"name": "Mid_Ear", "parent": "left_ear", "offset_m": [round(-ear_offset, 4), 0.0, 0.0]})
    height = float(np.median(pts[:, index["nose"], 2])) / NOSE_SHARE
    return {"joints": joints, "height_m": round(height, 3), "measured_frames": len(frames)}
