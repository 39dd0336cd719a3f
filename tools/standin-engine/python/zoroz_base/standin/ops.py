"""The stand-in operations: each reads its settings and writes the outputs the application reads.

Camera naming: a run folder's videos are named cam01, cam02, ... by run preparation, and every
output keyed by camera uses those names, except the calibration files, which are named by the keys
of `cam_intrinsics` (the take's own camera ids) so that the calibration matches the take.
"""

import json
import logging
import math
import os
import shutil
import subprocess

import numpy as np

from zoroz_base.common import calibration
from zoroz_base.common.settings import OperationError, as_number, get_setting, int_setting, path_of

from . import avi, files, glb

log = logging.getLogger("zoroz_base.standin")


def _probe_seconds(video):
    try:
        done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                               str(video)], capture_output=True, text=True, timeout=20, check=False)
        return float(done.stdout.strip())
    except (OSError, ValueError, subprocess.SubprocessError):
        return 0.0


# --- shared inputs -------------------------------------------------------------------------------

def read_timing(path):
    if not path.is_file():
        raise OperationError(f"timing file not found: {path} (OpsSyncMultiviewVideos writes it)")
    timing = files.read_pickle(path)
    return int(timing["crop_duration_ms"]), {k: int(v) for k, v in timing["cams_delays_ms"].items()}


def read_calibration(path):
    """K, Rt and image size of one engine calibration file, accepting every form the engine writes."""
    _, k, rt, size = calibration.read_calibration(path, OperationError)
    return k, rt, size


def read_tracks(tracks_dir):
    if not tracks_dir.is_dir():
        raise OperationError(f"2D track folder not found: {tracks_dir}")
    tracks = {}
    for f in sorted(tracks_dir.glob("*.json")):
        try:
            tracks[f.stem] = json.loads(f.read_text(encoding="utf-8"))
        except (OSError, ValueError) as e:
            raise OperationError(f"unreadable 2D track file {f}: {e}") from e
    if not tracks:
        raise OperationError(f"no 2D track files in {tracks_dir}")
    return tracks


def _actors_of(tracks):
    ids = set()
    for cam in tracks.values():
        for track in cam.get("tracks", []):
            ids.add(int(track["track_id"]))
    if not ids:
        raise OperationError("the 2D tracks hold no actor")
    return sorted(ids)


# --- operations ----------------------------------------------------------------------------------

def op_input_videos(ctx, cfg):
    cams = files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    log.info("input videos: %d cameras, gopro=%s", len(cams), bool(cfg.get("is_gopro")))


def op_sync(ctx, cfg):
    cams = files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    out_dir = path_of(cfg, "outputs", "out_dir")
    start = as_number(cfg.get("action_start_time", 0.0) or 0.0, "action_start_time")
    end = cfg.get("action_end_time", "")
    if end not in ("", None) and as_number(end, "action_end_time") > start:
        duration_ms = int(round((float(end) - start) * 1000))
    else:
        seconds = _probe_seconds(next(iter(cams.values()))) - start
        duration_ms = int(round(seconds * 1000)) if seconds > 0 else 5000
    search = get_setting(cfg, "search_win")
    if not isinstance(search, list) or len(search) != 2:
        raise OperationError(f"setting search_win must be a list of two numbers, not {search!r}")
    delays = {cam: np.int64((i * 17) % 50) for i, cam in enumerate(cams)}
    # NumPy integer scalars, as the engine leaves them.
    files.write_pickle(out_dir / "timing.pkl", {"crop_duration_ms": np.int64(duration_ms), "cams_delays_ms": delays,
                                                "fps": 30.0, "timecode": bool(cfg.get("timecode"))})
    for cam, video in cams.items():
        target = out_dir / video.name
        if not target.exists():
            try:
                os.link(video, target)
            except OSError:
                shutil.copy2(video, target)
    vis_dir = path_of(cfg, "outputs", "vis_dir", optional=True)
    if vis_dir:
        files.write_json(vis_dir / "sync_offsets.json", {"crop_duration_ms": duration_ms,
                                                        "cams_delays_ms": {k: int(v) for k, v in delays.items()}})


def op_tracking_calib(ctx, cfg):
    cams = files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    bs = get_setting(cfg, "CalibCppParams", "PoseModelMaxBs")
    if isinstance(bs, bool) or not isinstance(bs, int) or (bs != -1 and bs < 1):
        raise OperationError(f"setting CalibCppParams.PoseModelMaxBs must be -1 or positive, not {bs!r}")
    out_dir = path_of(cfg, "outputs", "out_dir")
    viz_dir = path_of(cfg, "outputs", "viz_dir")
    for i, cam in enumerate(cams):
        files.write_json(out_dir / f"{cam}_keypoints.json", {"camera_id": cam, "detections": 120 + 7 * i})
        avi.write_camera_video(viz_dir / f"{cam}_detect.avi", i)


def _look_at(centre, target):
    """World-to-camera [R | t] in OpenCV camera axes for a camera at centre looking at target (z up)."""
    forward = target - centre
    forward /= np.linalg.norm(forward)
    right = np.cross(forward, np.array([0.0, 0.0, 1.0]))
    right /= np.linalg.norm(right)
    down = np.cross(forward, right)
    rot = np.vstack([right, down, forward])
    return rot, -rot @ centre


def _valid_camera_name(name):
    return isinstance(name, str) and name not in ("", ".", "..") and "/" not in name and "\\" not in name \
        and "\0" not in name


def op_calibrate(ctx, cfg):
    cams = files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    intrinsics = get_setting(cfg, "cam_intrinsics")
    if not isinstance(intrinsics, dict) or not intrinsics:
        raise OperationError("setting cam_intrinsics must map each camera id to its 3x3 K")
    if len(intrinsics) != len(cams):
        raise OperationError(f"cam_intrinsics has {len(intrinsics)} cameras, the videos folder {len(cams)}")
    area = cfg.get("capture_area_type")
    if area not in ("normal", "large"):
        raise OperationError(f"setting capture_area_type must be normal or large, not {area!r}")
    height = as_number(cfg.get("subject_height"), "subject_height")
    if height <= 0:
        raise OperationError("setting subject_height must be positive")
    ks = {}
    for name, k in intrinsics.items():
        if not _valid_camera_name(name):
            raise OperationError(f"cam_intrinsics key {name!r} is not a camera id")
        try:
            mat = np.array(k, dtype=np.float64)
        except (TypeError, ValueError):
            mat = None
        if mat is None or mat.shape != (3, 3) or not np.all(np.isfinite(mat)) or mat[0, 0] <= 0 or mat[1, 1] <= 0:
            raise OperationError(f"cam_intrinsics.{name} must be a 3x3 matrix with positive focal lengths")
        ks[name] = mat
    calib_dir = path_of(cfg, "outputs", "calib_dir")
    radius, half, top = (4.0, 2.0, 2.2) if area == "normal" else (7.0, 3.5, 2.5)
    volume = np.array([[x, y, z] for z in (0.0, top) for x, y in ((-half, -half), (half, -half), (half, half),
                                                                   (-half, half))], dtype=np.float64)
    names = sorted(ks)  # the take's ids in the order run preparation numbered the videos
    for i, name in enumerate(names):
        k = ks[name]
        angle = 2.0 * math.pi * i / len(names)
        centre = np.array([radius * math.cos(angle), radius * math.sin(angle), 2.0 + 0.1 * (i % 2)])
        rot, t = _look_at(centre, np.array([0.0, 0.0, 1.0]))
        width, height_px = int(round(2 * k[0, 2])) or 1920, int(round(2 * k[1, 2])) or 1080
        record = {"deviceId": f"standin-{i + 1:02d}", "cameraId": name, "K": k,
                  "distCoeffs": np.zeros((5, 1), dtype=np.float64), "hasK": True, "hasRt": True,
                  "ConvexCaptureVolume": volume.copy()}
        # The engine's own variants: some files carry R and t instead of Rt, some a frame image
        # instead of the size; sizes are NumPy integer scalars.
        if i % 3 == 1:
            record["R"], record["t"] = rot, t
        else:
            record["Rt"] = np.hstack([rot, t.reshape(3, 1)])
        if i % 3 == 2:
            record["frame"] = np.zeros((height_px, width, 3), dtype=np.uint8)
        else:
            record["imgWidth"], record["imgHeight"] = np.int64(width), np.int64(height_px)
        files.write_pickle(calib_dir / f"{name}.pkl", record)


def op_report_calib(ctx, cfg):
    calib_dir = path_of(cfg, "inputs", "calib_dir")
    found = sorted(calib_dir.glob("*.pkl")) if calib_dir.is_dir() else []
    if not found:
        raise OperationError(f"no calibration files in {calib_dir}")
    cameras = []
    for i, f in enumerate(found):
        k, rt, size = read_calibration(f)
        cameras.append({"camera_id": f.stem, "image_size": list(size), "reprojection_error_px": 0.35 + 0.05 * i,
                        "centre_m": [round(float(c), 4) for c in -rt[:, :3].T @ rt[:, 3]]})
    out_dir = path_of(cfg, "outputs", "out_dir")
    report = {"cameras": cameras, "mean_reprojection_error_px": sum(c["reprojection_error_px"] for c in cameras)
              / len(cameras)}
    files.write_json(out_dir / "calib_quality_report.json", report)
    lines = ["Calibration quality", ""] + [f"{c['camera_id']}: {c['reprojection_error_px']:.2f} px"
                                           for c in cameras]
    files.write_bytes(out_dir / "calib_quality_report.txt", ("\n".join(lines) + "\n").encode("utf-8"))


def op_mdc_tracking(ctx, cfg):
    files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    int_setting(cfg, "max_people", 1)


_COCO_JOINTS = 17


def op_zoroz(ctx, cfg):
    cams = files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    actors = int_setting(cfg, "max_actor_number", 1)
    bs = get_setting(cfg, "ZorozCppParams", "PoseModelMaxBs")
    if isinstance(bs, bool) or not isinstance(bs, int) or (bs != -1 and bs < 1):
        raise OperationError(f"setting ZorozCppParams.PoseModelMaxBs must be -1 or positive, not {bs!r}")
    calib_dir = path_of(cfg, "inputs", "calib_dir")
    duration_ms, delays = read_timing(path_of(cfg, "inputs", "timing_file"))
    tracks_dir = path_of(cfg, "outputs", "tracks_dir")
    for i, cam in enumerate(cams):
        calib = calib_dir / f"{cam}.pkl"
        if not calib.is_file():
            raise OperationError(f"no calibration for camera {cam}: {calib}")
        _, _, (width, height) = read_calibration(calib)
        tracks = []
        for actor in range(1, actors + 1):
            frames = []
            for t_ms in range(0, duration_ms + 1, 200):
                cx = width * (0.3 + 0.4 * actor / (actors + 1)) + 20 * math.sin(t_ms / 500.0 + i)
                cy = height * 0.5
                kps = [[round(cx + 8 * math.cos(j), 1), round(cy - 120 + 14 * j, 1), 0.9] for j in range(_COCO_JOINTS)]
                frames.append({"t_ms": t_ms, "bbox_tlbr": [round(cx - 60, 1), round(cy - 150, 1), round(cx + 60, 1),
                                                           round(cy + 150, 1)], "keypoints": kps})
            tracks.append({"track_id": actor, "frames": frames})
        files.write_json(tracks_dir / f"{cam}.json", {"camera_id": cam, "image_size": [width, height],
                                                      "delay_ms": delays.get(cam, 0), "tracks": tracks})
    profile_dir = path_of(cfg, "outputs", "actor_profile_dir")
    if not (profile_dir.is_dir() and any(profile_dir.glob("*.json"))):
        # A take that measures a new profile gives the engine no skeleton; the engine writes one.
        joints = [{"name": name, "parent": parent, "offset_m": list(offset)} for name, parent, offset in glb.SKELETON]
        joints.append({"name": "Mid_Ear", "parent": "Head", "offset_m": [0.0, 0.08, 0.02]})
        files.write_json(profile_dir / "actor_skeleton.json", {"joints": joints, "height_m": 1.75,
                                                               "measured_frames": duration_ms // 200 + 1})


def op_hands(ctx, cfg):
    tracks = read_tracks(path_of(cfg, "inputs", "tracks_dir"))
    files.write_json(path_of(cfg, "outputs", "out_dir") / "fingers.json",
                     {"actors": _actors_of(tracks), "joints_per_hand": 21})


def op_ball_tracking(ctx, cfg):
    files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    duration_ms, _ = read_timing(path_of(cfg, "inputs", "timing_file"))
    points = [[t, round(-1.5 + 3.0 * t / max(duration_ms, 1), 3), 0.0, 0.3] for t in range(0, duration_ms + 1, 100)]
    files.write_json(path_of(cfg, "outputs", "out_dir") / "ball_1.json", {"name": "ball_1", "points_t_xyz": points})


def op_markers_to_blend(ctx, cfg):
    props = path_of(cfg, "inputs", "props_dir")
    if not (props.is_dir() and any(props.glob("ball_*.json"))):
        raise OperationError(f"no ball tracks in {props} (OpsOnlineBallTracking writes them)")


def op_prep_kalman(ctx, cfg):
    tracks = read_tracks(path_of(cfg, "inputs", "tracks_dir"))
    files.write_json(path_of(cfg, "outputs", "out_dir") / "kalman_input.json",
                     {"cameras": sorted(tracks), "actors": _actors_of(tracks)})


def op_kalman(ctx, cfg):
    tracks = read_tracks(path_of(cfg, "inputs", "tracks_dir"))
    duration_ms, _ = read_timing(path_of(cfg, "inputs", "timing_file"))
    fps = cfg.get("fps") if isinstance(cfg.get("fps"), (int, float)) and cfg.get("fps") > 0 else 30.0
    edited = any(cam.get("edited") for cam in tracks.values())
    files.write_json(path_of(cfg, "outputs", "out_dir") / "pose3d.json",
                     {"actors": _actors_of(tracks), "duration_ms": duration_ms, "fps": fps, "from_edited_tracks": edited})


def _read_pose3d(cfg):
    path = path_of(cfg, "inputs", "pose3d_dir") / "pose3d.json"
    if not path.is_file():
        raise OperationError(f"3D poses not found: {path} (the Kalman operation writes them)")
    return json.loads(path.read_text(encoding="utf-8"))


def _balls(cfg):
    props = path_of(cfg, "inputs", "props_dir", optional=True)
    if props is None or not props.is_dir():
        return []
    return sorted(p.stem for p in props.glob("ball_*.json"))


def _fingers(cfg):
    fingers = path_of(cfg, "inputs", "fingers_dir", optional=True)
    return bool(cfg.get("import_fingers")) and fingers is not None and (fingers / "fingers.json").is_file()


def _write_animations(out_dir, actors, duration_ms, balls, extras):
    seconds = duration_ms / 1000.0
    for actor in actors:
        glb.write_actors_glb(out_dir / f"actor{actor}_vornia.glb", [actor], seconds, extras)
    glb.write_actors_glb(out_dir / "main_vornia.glb", actors, seconds, extras)
    for ball in balls:
        glb.write_ball_glb(out_dir / f"{ball}.glb", ball, seconds, extras)


def op_blender_export(ctx, cfg):
    camera = cfg.get("camera_model")
    if camera not in ("gopro", "iphone", "unknown"):
        raise OperationError(f"setting camera_model must be gopro, iphone or unknown, not {camera!r}")
    pose = _read_pose3d(cfg)
    _write_animations(path_of(cfg, "outputs", "out_dir"), pose["actors"], int(pose["duration_ms"]), _balls(cfg),
                      {"camera_model": camera, "fingers": _fingers(cfg)})


def op_blend_files(ctx, cfg):
    pose = _read_pose3d(cfg)
    files.write_json(path_of(cfg, "outputs", "out_dir") / "scene.json",
                     {"actors": pose["actors"], "duration_ms": pose["duration_ms"], "balls": _balls(cfg),
                      "fingers": _fingers(cfg)})


def op_animation_exports(ctx, cfg):
    path = path_of(cfg, "inputs", "blend_dir") / "scene.json"
    if not path.is_file():
        raise OperationError(f"blend scene not found: {path} (OpsBlendFilesCreation writes it)")
    scene = json.loads(path.read_text(encoding="utf-8"))
    _write_animations(path_of(cfg, "outputs", "out_dir"), scene["actors"], int(scene["duration_ms"]), scene["balls"],
                      {"fingers": scene["fingers"]})


def op_visualization(ctx, cfg):
    cams = files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    seconds = as_number(cfg.get("seconds", 1.0), "seconds")
    out_dir = path_of(cfg, "outputs", "out_dir")
    for i, cam in enumerate(cams):
        avi.write_camera_video(out_dir / f"{cam}_viz.avi", i, seconds=min(max(seconds, 0.2), 5.0))


def op_nothing(ctx, cfg):
    pass


OPERATIONS = {
    "OpsInputVideosAudios": op_input_videos,
    "OpsSyncMultiviewVideos": op_sync,
    "OpsTrackingCalib": op_tracking_calib,
    "OpsCalibrate": op_calibrate,
    "OpsCorrectCalib": op_nothing,
    "OpsReportCalib": op_report_calib,
    "OpsMdcTracking": op_mdc_tracking,
    "OpsZoroz": op_zoroz,
    "OpsHand3dPoseOnTracks": op_hands,
    "OpsHandsGen2": op_hands,
    "OpsOnlineBallTracking": op_ball_tracking,
    "OpsMarkersToBlend": op_markers_to_blend,
    "OpsPrepKalmanData": op_prep_kalman,
    "OpsPrepKalmanV2": op_prep_kalman,
    "OpsKalman": op_kalman,
    "OpsKalmanV2": op_kalman,
    "OpsBlenderFBXExport": op_blender_export,
    "OpsBlendFilesCreation": op_blend_files,
    "OpsAnimationFilesExports": op_animation_exports,
    "OpsVisualization": op_visualization,
}
