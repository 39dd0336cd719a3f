"""Animated glTF 2.0 binary files: stick figures for actors and a bouncing ball for props.

Written by hand with struct and json so the stand-in needs nothing beyond Debian's python3. Each
file holds one animation whose key frames run from 0 to the take's duration, so a converted Timeline
spans exactly that duration.

The engine's results are in the calibration's world axes, z up (the application's scene turns them to
its y-up axes). The figures are modelled y up, as glTF has it, under one root node turned +90 degrees
about x, so that a figure stands on the z = 0 floor among the calibrated cameras: a point (x, y, z) of
the model lies at (x, -z, y) in the world.
"""

import json
import math
import struct

from . import files

_ARRAY_BUFFER = 34962
_ELEMENT_ARRAY_BUFFER = 34963
_FLOAT = 5126
_UNSIGNED_SHORT = 5123
_COMPONENTS = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}

# Joint name, parent name, offset from the parent in metres (glTF axes: y up).
SKELETON = [
    ("Hips", None, (0.0, 0.95, 0.0)),
    ("Spine", "Hips", (0.0, 0.22, 0.0)),
    ("Chest", "Spine", (0.0, 0.22, 0.0)),
    ("Neck", "Chest", (0.0, 0.18, 0.0)),
    ("Head", "Neck", (0.0, 0.12, 0.0)),
    ("LeftUpperArm", "Chest", (0.19, 0.12, 0.0)),
    ("LeftForeArm", "LeftUpperArm", (0.0, -0.28, 0.0)),
    ("LeftHand", "LeftForeArm", (0.0, -0.25, 0.0)),
    ("RightUpperArm", "Chest", (-0.19, 0.12, 0.0)),
    ("RightForeArm", "RightUpperArm", (0.0, -0.28, 0.0)),
    ("RightHand", "RightForeArm", (0.0, -0.25, 0.0)),
    ("LeftUpLeg", "Hips", (0.1, -0.05, 0.0)),
    ("LeftLeg", "LeftUpLeg", (0.0, -0.43, 0.0)),
    ("LeftFoot", "LeftLeg", (0.0, -0.43, 0.0)),
    ("RightUpLeg", "Hips", (-0.1, -0.05, 0.0)),
    ("RightLeg", "RightUpLeg", (0.0, -0.43, 0.0)),
    ("RightFoot", "RightLeg", (0.0, -0.43, 0.0)),
]

_KEY_FPS = 10.0


def key_times(duration_s):
    """Key frame times from 0 to exactly duration_s (at least two keys)."""
    duration_s = max(float(duration_s), 0.1)
    count = int(math.floor(duration_s * _KEY_FPS + 1e-9))
    times = [k / _KEY_FPS for k in range(count + 1)]
    if duration_s - times[-1] > 1e-6:
        times.append(duration_s)
    return times


def _quat_axis(axis, angle):
    s = math.sin(angle / 2.0)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2.0))


def _quat_from_y_to(d):
    length = math.sqrt(sum(c * c for c in d))
    x, y, z = (c / length for c in d)
    axis = (z, 0.0, -x)  # y cross d
    axis_len = math.sqrt(axis[0] ** 2 + axis[2] ** 2)
    if axis_len < 1e-9:
        return (0.0, 0.0, 0.0, 1.0) if y > 0 else (1.0, 0.0, 0.0, 0.0)
    angle = math.acos(max(-1.0, min(1.0, y)))
    return _quat_axis((axis[0] / axis_len, 0.0, axis[2] / axis_len), angle)


def _cube():
    positions, normals, indices = [], [], []
    faces = [
        ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
        ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
        ((0, 1, 0), (0, 0, 1), (1, 0, 0)),
        ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
        ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
        ((0, 0, -1), (0, 1, 0), (1, 0, 0)),
    ]
    for n, u, v in faces:
        base = len(positions)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            positions.append(tuple(0.5 * n[i] + 0.5 * su * u[i] + 0.5 * sv * v[i] for i in range(3)))
            normals.append(n)
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, indices


class _Builder:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def accessor(self, values, kind, component=_FLOAT, target=None, with_bounds=False):
        flat = []
        for v in values:
            flat.extend(v if isinstance(v, (tuple, list)) else (v,))
        code = "f" if component == _FLOAT else "H"
        payload = struct.pack("<%d%s" % (len(flat), code), *flat)
        while len(self.data) % 4:
            self.data.append(0)
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": len(payload)}
        if target:
            view["target"] = target
        self.data += payload
        self.views.append(view)
        acc = {"bufferView": len(self.views) - 1, "componentType": component, "count": len(values),
               "type": kind}
        if with_bounds:
            n = _COMPONENTS[kind]
            stored = struct.unpack("<%d%s" % (len(flat), code), payload)
            acc["min"] = [min(stored[i::n]) for i in range(n)]
            acc["max"] = [max(stored[i::n]) for i in range(n)]
        self.accessors.append(acc)
        return len(self.accessors) - 1


# The root node's rotation: +90 degrees about x (x, y, z, w), from the model's y up to the world's z up.
Z_UP_ROTATION = (math.sin(math.pi / 4.0), 0.0, 0.0, math.cos(math.pi / 4.0))


def _z_up_root(nodes, roots, name):
    """Adds the z-up root over the given roots; returns the scene's root list."""
    nodes.append({"name": name, "rotation": list(Z_UP_ROTATION), "children": list(roots)})
    return [len(nodes) - 1]


def _write_glb(path, nodes, scene_roots, materials, builder, mesh_for_material, channels, times_acc,
               animation_name, extras):
    samplers, gl_channels = [], []
    for node_index, prop, values in channels:
        kind = "VEC4" if prop == "rotation" else "VEC3"
        out = builder.accessor(values, kind)
        samplers.append({"input": times_acc, "output": out, "interpolation": "LINEAR"})
        gl_channels.append({"sampler": len(samplers) - 1, "target": {"node": node_index, "path": prop}})
    doc = {
        "asset": {"version": "2.0", "generator": "vornia stand-in engine", "extras": extras},
        "scene": 0,
        "scenes": [{"nodes": scene_roots}],
        "nodes": nodes,
        "meshes": mesh_for_material,
        "materials": materials,
        "animations": [{"name": animation_name, "channels": gl_channels, "samplers": samplers}],
        "accessors": builder.accessors,
        "bufferViews": builder.views,
        "buffers": [{"byteLength": len(builder.data)}],
    }
    json_bytes = json.dumps(doc, separators=(",", ":")).encode("utf-8")
    json_bytes += b" " * (-len(json_bytes) % 4)
    bin_bytes = bytes(builder.data) + b"\0" * (-len(builder.data) % 4)
    total = 12 + 8 + len(json_bytes) + 8 + len(bin_bytes)
    out = struct.pack("<III", 0x46546C67, 2, total)
    out += struct.pack("<II", len(json_bytes), 0x4E4F534A) + json_bytes
    out += struct.pack("<II", len(bin_bytes), 0x004E4942) + bin_bytes
    files.write_bytes(path, out)


def _mesh_set(builder, colours):
    positions, normals, indices = _cube()
    pos = builder.accessor(positions, "VEC3", target=_ARRAY_BUFFER, with_bounds=True)
    nrm = builder.accessor(normals, "VEC3", target=_ARRAY_BUFFER)
    idx = builder.accessor(indices, "SCALAR", component=_UNSIGNED_SHORT, target=_ELEMENT_ARRAY_BUFFER)
    materials, meshes = [], []
    for name, rgba in colours:
        materials.append({"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(rgba),
                                                                 "metallicFactor": 0.0}})
        meshes.append({"name": name + "_box", "primitives": [
            {"attributes": {"POSITION": pos, "NORMAL": nrm}, "indices": idx, "material": len(materials) - 1}]})
    return materials, meshes


_ACTOR_COLOURS = [(0.85, 0.35, 0.2, 1.0), (0.2, 0.55, 0.85, 1.0), (0.3, 0.75, 0.35, 1.0),
                  (0.8, 0.7, 0.2, 1.0), (0.65, 0.3, 0.75, 1.0)]


def write_actors_glb(path, actors, duration_s, extras=None):
    """One stick figure per actor (a list of actor indices), walking a circle over the take."""
    builder = _Builder()
    times = key_times(duration_s)
    times_acc = builder.accessor(times, "SCALAR", with_bounds=True)
    colours = [("actor%d" % a, _ACTOR_COLOURS[(a - 1) % len(_ACTOR_COLOURS)]) for a in actors]
    materials, meshes = _mesh_set(builder, colours)
    nodes, roots, channels = [], [], []
    for slot, actor in enumerate(actors):
        prefix = "actor%d_" % actor
        index_of = {}
        for name, parent, offset in SKELETON:
            node = {"name": prefix + name, "translation": list(offset), "children": []}
            nodes.append(node)
            index_of[name] = len(nodes) - 1
            if parent is None:
                roots.append(len(nodes) - 1)
            else:
                nodes[index_of[parent]]["children"].append(len(nodes) - 1)
                # A box along the bone, parented to the bone's start so it follows the parent joint.
                length = math.sqrt(sum(c * c for c in offset))
                nodes.append({"name": prefix + name + "_bone", "mesh": slot,
                              "translation": [c / 2.0 for c in offset], "rotation": list(_quat_from_y_to(offset)),
                              "scale": [0.07, length, 0.07]})
                nodes[index_of[parent]]["children"].append(len(nodes) - 1)
        head = index_of["Head"]
        nodes.append({"name": prefix + "Head_box", "mesh": slot, "translation": [0.0, 0.1, 0.0],
                      "scale": [0.18, 0.22, 0.2]})
        nodes[head]["children"].append(len(nodes) - 1)
        for node in nodes:
            if not node.get("children"):
                node.pop("children", None)
        channels.extend(_actor_channels(index_of, slot, len(actors), times, duration_s))
    roots = _z_up_root(nodes, roots, "figures")
    _write_glb(path, nodes, roots, materials, builder, meshes, channels, times_acc, "take",
               dict(extras or {}, actors=list(actors), duration_ms=int(round(duration_s * 1000))))


def _actor_channels(index_of, slot, count, times, duration_s):
    phase = 2.0 * math.pi * slot / max(count, 1)
    radius = 1.2
    sweep = math.pi * max(duration_s, 1.0) / 10.0  # about half a circle per 10 s
    hips_t, hips_r, swing = [], [], {k: [] for k in ("LeftUpLeg", "RightUpLeg", "LeftUpperArm",
                                                     "RightUpperArm", "LeftLeg", "RightLeg")}
    for t in times:
        a = phase + sweep * t / max(duration_s, 1e-6)
        hips_t.append((radius * math.cos(a), 0.95 + 0.03 * math.sin(4.0 * math.pi * t), radius * math.sin(a)))
        hips_r.append(_quat_axis((0.0, 1.0, 0.0), -a))
        s = math.sin(2.0 * math.pi * 1.2 * t)
        swing["LeftUpLeg"].append(_quat_axis((1.0, 0.0, 0.0), 0.5 * s))
        swing["RightUpLeg"].append(_quat_axis((1.0, 0.0, 0.0), -0.5 * s))
        swing["LeftUpperArm"].append(_quat_axis((1.0, 0.0, 0.0), -0.4 * s))
        swing["RightUpperArm"].append(_quat_axis((1.0, 0.0, 0.0), 0.4 * s))
        swing["LeftLeg"].append(_quat_axis((1.0, 0.0, 0.0), -0.6 * max(0.0, s)))
        swing["RightLeg"].append(_quat_axis((1.0, 0.0, 0.0), -0.6 * max(0.0, -s)))
    channels = [(index_of["Hips"], "translation", hips_t), (index_of["Hips"], "rotation", hips_r)]
    channels += [(index_of[name], "rotation", values) for name, values in swing.items()]
    return channels


def write_ball_glb(path, name, duration_s, extras=None):
    """A ball bouncing across the capture area over the take."""
    builder = _Builder()
    times = key_times(duration_s)
    times_acc = builder.accessor(times, "SCALAR", with_bounds=True)
    materials, meshes = _mesh_set(builder, [(name, (0.95, 0.95, 0.9, 1.0))])
    nodes = [{"name": name, "translation": [-1.5, 0.11, 0.0], "children": [1]},
             {"name": name + "_box", "mesh": 0, "scale": [0.22, 0.22, 0.22]}]
    path_values = []
    for t in times:
        u = t / max(duration_s, 1e-6)
        path_values.append((-1.5 + 3.0 * u, 0.11 + 1.4 * abs(math.sin(math.pi * 3.0 * u)), 0.3 * math.sin(2 * math.pi * u)))
    roots = _z_up_root(nodes, [0], "props")
    _write_glb(path, nodes, roots, materials, builder, meshes, [(0, "translation", path_values)], times_acc, name,
               dict(extras or {}, duration_ms=int(round(duration_s * 1000))))
