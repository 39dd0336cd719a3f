"""The operations of the open engine: each reads its settings and writes the outputs the application
reads (the same run-folder files as every engine of this contract).

Camera naming: a run folder's videos are named cam01, cam02, ... by run preparation, and every output
keyed by camera uses those names, except the calibration files of a calibration run, which are named
by the keys of `cam_intrinsics` (the take's own camera ids, the n-th key in code-point order for the
n-th video) so that the calibration matches the take.
"""

import json
import logging
import os
import shutil
import subprocess
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

from zoroz_base.common.settings import OperationError, as_number, get_setting, int_setting, path_of

from . import associate, files, geometry, pose, profile, sync

log = logging.getLogger("zoroz_base.openengine")

# Codes of the operations' error tables that the open engine names on failure.
NO_PERSON_CALIB = "VN_060_036_0002"
NO_PERSON_ACTION = "VN_060_022_0004"
NO_CLAP = "VN_060_035_0003"
NO_OVERLAP = "VN_060_035_0002"
CALIB_CODES = {"CALIB_NOT_CONVERGED": "VN_060_003_0004", "IDENTICAL_VIEWS": "VN_060_003_0005",
               "TOO_FEW_POINTS": "VN_060_003_0003", "NO_PERSON": "VN_060_003_0003"}
# The motion step's own table has only its default entry.
MOTION_CODES = {}


def _videos(cfg):
    try:
        return files.camera_videos(path_of(cfg, "inputs", "videos_dir"))
    except FileNotFoundError as e:
        raise OperationError(str(e)) from None


def probe(video):
    """(width, height, fps, seconds) of a video's first video stream."""
    done = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height,avg_frame_rate:format=duration", "-of", "json", "--", str(video)],
                          capture_output=True, text=True, timeout=60, check=False)
    try:
        doc = json.loads(done.stdout or "{}")
        stream = doc["streams"][0]
        num, _, den = stream["avg_frame_rate"].partition("/")
        fps = float(num) / float(den or 1)
        return int(stream["width"]), int(stream["height"]), fps, float(doc["format"]["duration"])
    except (KeyError, IndexError, ValueError, ZeroDivisionError, TypeError):
        raise OperationError(f"not a readable video: {video}") from None


# --- shared inputs -------------------------------------------------------------------------------

def read_timing(path):
    if not path.is_file():
        raise OperationError(f"timing file not found: {path} (OpsSyncMultiviewVideos writes it)")
    try:
        timing = files.read_pickle(path)
        return int(timing["crop_duration_ms"]), {str(k): int(v) for k, v in timing["cams_delays_ms"].items()}
    except Exception as e:
        raise OperationError(f"unreadable timing file {path}: {e}") from None


def _timing_of(ctx, cfg_timing=None):
    """The timing file this run's synchronisation wrote, or None when the run has none."""
    path = cfg_timing or path_of(ctx.config("OpsSyncMultiviewVideos"), "outputs", "out_dir") / "timing.pkl"
    return read_timing(path) if path.is_file() else None


def _window(cfg_sync):
    start = as_number(cfg_sync.get("action_start_time", 0.0) or 0.0, "action_start_time")
    end = cfg_sync.get("action_end_time", "")
    end = as_number(end, "action_end_time") if end not in ("", None) else None
    return max(start, 0.0), end if end is not None and end > start else None


# --- operations ----------------------------------------------------------------------------------

def op_input_videos(ctx, cfg):
    cams = _videos(cfg)
    for cam, video in cams.items():
        probe(video)
    log.info("input videos: %d cameras (%s)", len(cams), ", ".join(cams))


def op_sync(ctx, cfg):
    cams = _videos(cfg)
    out_dir = path_of(cfg, "outputs", "out_dir")
    start, end = _window(cfg)
    search = get_setting(cfg, "search_win")
    if not isinstance(search, list) or len(search) != 2 or not all(
            isinstance(v, (int, float)) and not isinstance(v, bool) for v in search):
        raise OperationError(f"setting search_win must be a list of two numbers, not {search!r}")
    lengths = {cam: probe(video)[3] for cam, video in cams.items()}
    if cfg.get("timecode"):
        codes = {cam: sync.timecode_seconds(video) for cam, video in cams.items()}
        missing = [cam for cam, tc in codes.items() if tc is None]
        if missing:
            raise OperationError(f"no start timecode in the videos of {', '.join(missing)}")
        latest = max(codes.values())
        delays = {cam: int(round((latest - tc) * 1000)) for cam, tc in codes.items()}
        how = "timecode"
    elif search[1] > search[0]:
        try:
            delays = sync.find_delays(cams, (max(float(search[0]), 0.0), float(search[1])))
        except sync.NoClap as e:
            raise OperationError(f"no clap found: {e}", NO_CLAP) from None
        how = f"clap in {search[0]}..{search[1]} s"
    else:
        delays = {cam: 0 for cam in cams}
        how = "none (videos taken as started together)"
    # The synchronised part: from the action start on every camera (shifted by its delay) to the
    # action end, or to the end of the shortest camera.
    room_ms = min(int((lengths[cam] - start) * 1000) - delays[cam] for cam in cams)
    if room_ms <= 0:
        raise OperationError("the videos do not overlap in time after synchronisation", NO_OVERLAP)
    duration_ms = min(int(round((end - start) * 1000)), room_ms) if end is not None else room_ms
    log.info("synchronisation (%s): delays %s ms, crop duration %d ms", how, delays, duration_ms)
    files.write_pickle(out_dir / "timing.pkl", {"crop_duration_ms": np.int64(duration_ms),
                                                "cams_delays_ms": {c: np.int64(d) for c, d in delays.items()}})
    for cam, video in cams.items():
        target = out_dir / video.name
        if not target.exists():
            try:
                os.link(video, target)
            except OSError:
                shutil.copy2(video, target)
    vis_dir = path_of(cfg, "outputs", "vis_dir", optional=True)
    if vis_dir:
        files.write_json(vis_dir / "sync_offsets.json", {"crop_duration_ms": duration_ms, "cams_delays_ms": delays,
                                                        "method": how})


def _run_keypoints(ctx, cams, out_dir, max_people, fps=0.0, boxes=None):
    """Keypoints of every camera into out_dir/<cam>.json (cameras in parallel)."""
    timing = _timing_of(ctx)
    start, end = _window(ctx.config("OpsSyncMultiviewVideos"))
    duration_s = timing[0] / 1000.0 if timing else ((end - start) if end is not None else 0.0)
    delays = timing[1] if timing else {}
    done = {cam: 0 for cam in cams}

    def one(cam):
        def on_percent(p):
            done[cam] = p
            ctx.progress(sum(done.values()) / len(done))
        pose.keypoints(cams[cam], cam, out_dir / f"{cam}.json", start + delays.get(cam, 0) / 1000.0, duration_s,
                       max_people, fps, (boxes or {}).get(cam), on_percent)

    workers = max(1, min(len(cams), (os.cpu_count() or 2) // 2, 4))
    with ThreadPoolExecutor(workers) as pool:
        for future in [pool.submit(one, cam) for cam in cams]:
            try:
                future.result()
            except pose.PoseError as e:
                raise OperationError(str(e)) from None
    found = {cam: pose.people_seen(out_dir / f"{cam}.json") for cam in cams}
    log.info("2D keypoints: frames with a person per camera %s", found)
    return found


def op_tracking_calib(ctx, cfg):
    cams = _videos(cfg)
    out_dir = path_of(cfg, "outputs", "out_dir")
    step = get_setting(cfg, "CalibCppParams", "FrameStep")
    if isinstance(step, bool) or not isinstance(step, int) or step < 1:
        raise OperationError(f"setting CalibCppParams.FrameStep must be a positive integer, not {step!r}")
    fps = probe(next(iter(cams.values())))[2] / step
    found = _run_keypoints(ctx, cams, out_dir, 1, fps)
    if not any(found.values()):
        raise OperationError("no person found in any camera", NO_PERSON_CALIB)


def _intrinsics(cfg, cams):
    intrinsics = get_setting(cfg, "cam_intrinsics")
    if not isinstance(intrinsics, dict) or not intrinsics:
        raise OperationError("setting cam_intrinsics must map each camera id to its 3x3 K")
    if len(intrinsics) != len(cams):
        raise OperationError(f"cam_intrinsics has {len(intrinsics)} cameras, the videos folder {len(cams)}")
    names = sorted(intrinsics)
    out = {}
    for name, cam in zip(names, cams):
        if not geometry.valid_camera_name(name):
            raise OperationError(f"cam_intrinsics key {name!r} is not a camera id")
        try:
            k = np.array(intrinsics[name], dtype=np.float64)
        except (TypeError, ValueError):
            k = None
        if k is None or k.shape != (3, 3) or not np.all(np.isfinite(k)) or k[0, 0] <= 0 or k[1, 1] <= 0:
            raise OperationError(f"cam_intrinsics.{name} must be a 3x3 matrix with positive focal lengths")
        width, height, _, _ = probe(cams[cam])
        out[cam] = {"take_id": name, "K": k, "width": width, "height": height}
    return out


def op_calibrate(ctx, cfg):
    cams = _videos(cfg)
    height = as_number(cfg.get("subject_height"), "subject_height")
    if not 0.5 <= height <= 2.6:
        raise OperationError(f"setting subject_height must be 0.5..2.6 m, not {height}")
    intr = _intrinsics(cfg, cams)
    detections = path_of(cfg, "inputs", "detections_dir")
    missing = [cam for cam in cams if not (detections / f"{cam}.json").is_file()]
    if missing:
        raise OperationError(f"no 2D keypoints of {', '.join(missing)} in {detections} (OpsTrackingCalib writes them)")
    work = detections / "calibration"
    files.write_json(work / "intrinsics.json", {"cameras": {cam: {"K": v["K"].tolist(), "dist": [0.0] * 5,
                                                                 "width": v["width"], "height": v["height"]}
                                                           for cam, v in intr.items()}})
    geometry.run(["calibrate", "--intrinsics", str(work / "intrinsics.json"), "--keypoints-dir",
                           str(detections), "--subject-height-m", f"{height:g}", "--out", str(work / "calibration.json")],
                          ctx.progress, CALIB_CODES, OperationError)
    calib = geometry.read_calibration_json(work / "calibration.json", list(cams), OperationError)
    log.info("calibration: reprojection error %.3f px", calib["reprojection_error_px"])
    calib_dir = path_of(cfg, "outputs", "calib_dir")
    records = geometry.calibration_records(calib, intr)
    for cam, record in records.items():
        files.write_pickle(calib_dir / f"{intr[cam]['take_id']}.pkl", record)


def op_report_calib(ctx, cfg):
    calib_dir = path_of(cfg, "inputs", "calib_dir")
    found = sorted(calib_dir.glob("*.pkl")) if calib_dir.is_dir() else []
    if not found:
        raise OperationError(f"no calibration files in {calib_dir}")
    detections = path_of(ctx.config("OpsCalibrate"), "inputs", "detections_dir") / "calibration" / "calibration.json"
    error = None
    if detections.is_file():
        error = float(json.loads(detections.read_text(encoding="utf-8")).get("reprojection_error_px", 0.0))
    cameras = []
    for f in found:
        rec = geometry.read_calibration_pickle(f, OperationError)
        cameras.append({"camera_id": f.stem, "image_size": list(rec["size"]),
                        "centre_m": [round(float(c), 4) for c in -rec["R"].T @ rec["t"]]})
    out_dir = path_of(cfg, "outputs", "out_dir")
    report = {"cameras": cameras, "mean_reprojection_error_px": error}
    files.write_json(out_dir / "calib_quality_report.json", report)
    lines = ["Calibration quality", "",
             f"mean reprojection error: {error:.2f} px" if error is not None else "mean reprojection error: unknown"]
    lines += [f"{c['camera_id']}: centre {c['centre_m']} m" for c in cameras]
    files.write_bytes(out_dir / "calib_quality_report.txt", ("\n".join(lines) + "\n").encode("utf-8"))


def _prior_boxes(prior_dir, cams, fps):
    """camera -> {"frames": [...]} seeds from the take's tracking boxes (actor_prior_obs files)."""
    if prior_dir is None or not prior_dir.is_dir():
        return {}
    seeds = {}
    for f in sorted(prior_dir.glob("*.json")):
        try:
            doc = files.read_json_file(f)
            track = int(doc["track_id"])
            entries = doc.get("bbox_cams") or []
        except (OSError, ValueError, KeyError, TypeError) as e:
            raise OperationError(f"unreadable tracking boxes {f}: {e}") from None
        for entry in entries:
            try:
                cam = f"cam{int(entry['camid']):02d}"
                box = [float(v) for v in entry["bbox_tlbr"]][:4]
                frame = max(0, int(round(float(entry.get("timestamp_ms", 0)) / 1000.0 * fps)))
            except (KeyError, TypeError, ValueError):
                raise OperationError(f"unreadable tracking box in {f}: {entry!r}") from None
            if cam not in cams or len(box) != 4:
                continue
            frames = seeds.setdefault(cam, {"frames": []})["frames"]
            while len(frames) <= frame:
                frames.append([])
            frames[frame].append(box + [track])
    return seeds


def op_zoroz(ctx, cfg):
    cams = _videos(cfg)
    actors = int_setting(cfg, "max_actor_number", 1)
    timing = _timing_of(ctx, path_of(cfg, "inputs", "timing_file"))
    if timing is None:
        raise OperationError("timing file not found (OpsSyncMultiviewVideos writes it)")
    fps = _fps_of(ctx, cams)
    tracks_dir = path_of(cfg, "outputs", "tracks_dir")
    raw_dir = tracks_dir.parent / "pose2d_keypoints"
    seeds = _prior_boxes(path_of(cfg, "inputs", "actor_prior_obs_dir", optional=True), cams, fps)
    found = _run_keypoints(ctx, cams, raw_dir, actors, fps, seeds)
    if not any(found.values()):
        raise OperationError("no person found in any camera", NO_PERSON_ACTION)
    for cam in cams:
        files.write_json(tracks_dir / f"{cam}.json", pose.to_tracks(raw_dir / f"{cam}.json", timing[1].get(cam, 0)))


def _fps_of(ctx, cams):
    fps = ctx.config("OpsKalman").get("fps")
    if isinstance(fps, (int, float)) and not isinstance(fps, bool) and 0 < fps <= 240:
        return float(fps)
    return probe(next(iter(cams.values())))[2]


def op_prep_kalman(ctx, cfg):
    tracks_dir = path_of(cfg, "inputs", "tracks_dir")
    out_dir = path_of(cfg, "outputs", "out_dir")
    count = pose.tracks_to_keypoints(tracks_dir, out_dir / "keypoints", OperationError)
    files.write_json(out_dir / "kalman_input.json", {"cameras": count})


def op_kalman(ctx, cfg):
    tracks_dir = path_of(cfg, "inputs", "tracks_dir")
    duration_ms, _ = read_timing(path_of(cfg, "inputs", "timing_file"))
    fps = cfg.get("fps")
    if isinstance(fps, bool) or not isinstance(fps, (int, float)) or not 0 < fps <= 240:
        raise OperationError(f"setting fps must be a positive number, not {fps!r}")
    out_dir = path_of(cfg, "outputs", "out_dir")
    work = out_dir / "input"
    cams = pose.tracks_to_keypoints(tracks_dir, work / "keypoints", OperationError)
    calib_dir = path_of(ctx.config("OpsZoroz"), "inputs", "calib_dir")
    geometry.write_calibration_json(calib_dir, cams, work / "calibration.json", OperationError)
    numbers = associate.associate(work / "keypoints", cams, files.read_json_file(work / "calibration.json"))
    log.info("tracks matched across the cameras (camera: own number -> actor number): %s", numbers)
    args = ["motion", "--calibration", str(work / "calibration.json"), "--keypoints-dir", str(work / "keypoints"),
            "--fps", f"{fps:g}", "--duration-ms", str(duration_ms), "--out-dir", str(out_dir)]
    skeleton = geometry.skeleton_of(path_of(ctx.config("OpsBlenderFBXExport"), "inputs", "rig_dir", optional=True),
                                    work / "skeleton.json", OperationError)
    if skeleton:
        args += ["--skeleton", str(skeleton)]
    geometry.run(args, ctx.progress, MOTION_CODES, OperationError)
    pose3d = out_dir / "pose3d.json"
    if not pose3d.is_file():
        raise OperationError(f"the geometry program wrote no {pose3d}")
    doc = files.read_json_file(pose3d)
    actors = [int(a["track"]) + 1 for a in doc.get("actors", [])]
    if not actors:
        raise OperationError("no person found in the triangulated keypoints")
    files.write_json(out_dir / "motion.json", {"actors": actors, "duration_ms": duration_ms, "fps": fps})
    profile_dir = path_of(ctx.config("OpsZoroz"), "outputs", "actor_profile_dir")
    if not (profile_dir.is_dir() and any(profile_dir.glob("*.json"))):
        # A take that measures a new actor profile gets the skeleton of its first actor.
        skeleton = profile.measure(doc["actors"][0])
        if skeleton is None:
            log.warning("too few frames show the whole body of actor 1: no actor profile measured")
        else:
            files.write_json(profile_dir / "actor_skeleton.json", skeleton)
            log.info("actor profile measured: height %.2f m from %d frames", skeleton["height_m"],
                     skeleton["measured_frames"])


def _motion(cfg):
    path = path_of(cfg, "inputs", "pose3d_dir") / "motion.json"
    if not path.is_file():
        raise OperationError(f"3D motion not found: {path} (the Kalman operation writes it)")
    return path.parent, files.read_json_file(path)


def _copy_animations(src_dir, out_dir, actors):
    for n in range(1, len(actors) + 1):
        glb = src_dir / f"actor{n}.glb"
        if not glb.is_file():
            raise OperationError(f"the geometry program wrote no {glb}")
        files.write_bytes(out_dir / f"actor{n}_vornia.glb", glb.read_bytes())


def op_blender_export(ctx, cfg):
    src, motion = _motion(cfg)
    _copy_animations(src, path_of(cfg, "outputs", "out_dir"), motion["actors"])


def op_blend_files(ctx, cfg):
    src, motion = _motion(cfg)
    files.write_json(path_of(cfg, "outputs", "out_dir") / "scene.json", dict(motion, source=str(src)))


def op_animation_exports(ctx, cfg):
    path = path_of(cfg, "inputs", "blend_dir") / "scene.json"
    if not path.is_file():
        raise OperationError(f"blend scene not found: {path} (OpsBlendFilesCreation writes it)")
    scene = files.read_json_file(path)
    _copy_animations(Path(scene["source"]), path_of(cfg, "outputs", "out_dir"), scene["actors"])


def op_nothing(ctx, cfg):
    pass


OPERATIONS = {
    "OpsInputVideosAudios": op_input_videos,
    "OpsSyncMultiviewVideos": op_sync,
    "OpsTrackingCalib": op_tracking_calib,
    "OpsCalibrate": op_calibrate,
    "OpsCorrectCalib": op_nothing,
    "OpsReportCalib": op_report_calib,
    "OpsMdcTracking": op_nothing,
    "OpsZoroz": op_zoroz,
    "OpsPrepKalmanData": op_prep_kalman,
    "OpsPrepKalmanV2": op_prep_kalman,
    "OpsKalman": op_kalman,
    "OpsKalmanV2": op_kalman,
    "OpsBlenderFBXExport": op_blender_export,
    "OpsBlendFilesCreation": op_blend_files,
    "OpsAnimationFilesExports": op_animation_exports,
    "OpsVisualization": op_nothing,
}
