"""The open engine through the application's launcher: installed into a temporary root, run on
generated footage and on real footage of people, with the real error tables of the build.

    test_pipeline.py ENGINE_HOST ERROR_TABLES GEOMETRY_PROGRAM [unittest args]
"""

import json
import os
import pickle
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
ENGINE_HOST, ERROR_TABLES, GEOMETRY = (Path(a) for a in sys.argv[1:4])
del sys.argv[1:4]
VTEST = Path("/usr/share/doc/opencv-doc/examples/data/vtest.avi")
ROOT = None


def setUpModule():
    global ROOT
    ROOT = Path(tempfile.mkdtemp(prefix="vorn-open-engine-"))
    subprocess.run(["bash", str(HERE.parent / "install.sh"), str(ROOT / "root"), str(GEOMETRY)], check=True,
                   stdout=subprocess.DEVNULL)


def tearDownModule():
    shutil.rmtree(ROOT, ignore_errors=True)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def pattern_video(path, seconds=3.0, clap_s=None, audio=True, size="160x120"):
    """Test-pattern footage at 30 fps; audio: faint noise, and a hand clap at clap_s."""
    inputs = ["-f", "lavfi", "-i", f"testsrc=size={size}:rate=30:duration={seconds}"]
    if audio:
        clap = (f"+if(between(t\\,{clap_s}\\,{clap_s + 0.03})\\,0.9*sin(2*PI*1800*t)*exp(-(t-{clap_s})*150)\\,0)"
                if clap_s is not None else "")
        inputs += ["-f", "lavfi", "-i", f"aevalsrc=0.004*(random(0)-0.5){clap}:s=48000:d={seconds}"]
    ffmpeg(*inputs, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
           *(["-c:a", "aac", "-b:a", "128k"] if audio else []), "-shortest", str(path))


def settings_for(run, ops, changes):
    site = ROOT / "root" / "python" / "lib" / "python3.10" / "site-packages"
    sys.path.insert(0, str(site))
    import zoroz_settings  # noqa: E402
    classes = zoroz_settings.settings_classes()
    cfg = {}
    for name in ops:
        text = json.dumps(classes[name].construct().to_dict()).replace("~/ROZ_projects", str(run))
        cfg[name] = json.loads(text)
    for path, value in changes.items():
        node = cfg
        keys = path.split(".")
        for key in keys[:-1]:
            node = node[key]
        node[keys[-1]] = value
    import yaml
    path = run / "input_settings.yaml"
    path.write_text(yaml.safe_dump({"ops": {name: True for name in ops}, "ops_cfg": cfg}, sort_keys=False))
    return path


def run_engine(run, settings, take_type="Extrinsic"):
    """The launcher's messages and exit status."""
    read_fd, write_fd = os.pipe()
    env = dict(os.environ, VORN_INSTALL_ROOT=str(ROOT / "root"), OPENBLAS_NUM_THREADS="4")
    env.pop("IS_VORN_DESKTOP_DEV", None)
    proc = subprocess.Popen([str(ROOT / "root" / "python" / "bin" / "python3"), str(ENGINE_HOST), "run", "--take-type",
                             take_type, "--run-dir", str(run), "--settings", str(settings), "--msg-fd", str(write_fd),
                             "--error-tables", str(ERROR_TABLES)], pass_fds=[write_fd], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write_fd)
    with os.fdopen(read_fd, "r", encoding="utf-8") as f:
        messages = [json.loads(line) for line in f]
    err = proc.stderr.read().decode("utf-8", "replace")
    proc.stderr.close()
    return messages, proc.wait(), err


def make_run(name, videos):
    run = ROOT / name
    (run / "videos").mkdir(parents=True)
    for i, make in enumerate(videos, 1):
        make(run / "videos" / f"cam{i:02d}.mp4")
    return run


K = [[500.0, 0.0, 384.0], [0.0, 500.0, 288.0], [0.0, 0.0, 1.0]]


class Synchronisation(unittest.TestCase):
    OPS = ["OpsInputVideosAudios", "OpsSyncMultiviewVideos"]

    def test_clap_delays_are_found_within_one_frame(self):
        delays = [0, 120, 240, 360]
        run = make_run("sync", [lambda p, d=d: pattern_video(p, 4.0, 1.0 + d / 1000.0) for d in delays])
        settings = settings_for(run, self.OPS, {"OpsSyncMultiviewVideos.search_win": [0, 3]})
        messages, status, err = run_engine(run, settings)
        self.assertEqual(messages[-1]["pipeline_state"], "FINISHED", err)
        self.assertEqual(status, 0)
        with open(run / "videos_processed" / "timing.pkl", "rb") as f:
            timing = pickle.load(f)
        found = [int(timing["cams_delays_ms"][f"cam{i:02d}"]) for i in range(1, 5)]
        for want, got in zip(delays, found):
            self.assertLessEqual(abs(want - got), 33, found)
        self.assertIsInstance(timing["crop_duration_ms"], np.integer)
        # The shortest room after the shifts: 4 s less the largest delay.
        self.assertAlmostEqual(int(timing["crop_duration_ms"]), 4000 - found[-1], delta=40)
        self.assertTrue((run / "videos_processed" / "cam04.mp4").is_file())

    def test_start_timecodes_give_the_delays(self):
        def with_timecode(code):
            return lambda p: ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=3", "-timecode", code,
                                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", str(p))
        run = make_run("timecode", [with_timecode("10:00:00:00"), with_timecode("10:00:00:06")])
        settings = settings_for(run, self.OPS, {"OpsSyncMultiviewVideos.timecode": True,
                                                "OpsSyncMultiviewVideos.search_win": [0, 0]})
        messages, status, err = run_engine(run, settings)
        self.assertEqual(messages[-1]["pipeline_state"], "FINISHED", err)
        with open(run / "videos_processed" / "timing.pkl", "rb") as f:
            timing = pickle.load(f)
        # The second camera started 6 frames (200 ms) later: the same moment is 200 ms earlier in it.
        self.assertEqual({k: int(v) for k, v in timing["cams_delays_ms"].items()}, {"cam01": 200, "cam02": 0})

    def test_no_clap_fails_with_the_engines_own_code(self):
        cases = {"silence": lambda p: pattern_video(p, 3.0, None),
                 "no_audio_track": lambda p: pattern_video(p, 3.0, audio=False)}
        for name, second in cases.items():
            with self.subTest(name):
                run = make_run(f"noclap_{name}", [lambda p: pattern_video(p, 3.0, 1.0), second])
                settings = settings_for(run, self.OPS, {"OpsSyncMultiviewVideos.search_win": [0, 3]})
                messages, status, err = run_engine(run, settings)
                last = messages[-1]
                self.assertEqual((last["pipeline_state"], last["cur_ops"], last["error_code"]),
                                 ("FAILED", "OpsSyncMultiviewVideos", "VN_060_035_0003"), err)
                self.assertIn("No clap was found in the clap window", last["cur_ops_message"])
                self.assertEqual(status, 1)
                self.assertFalse((run / "videos_processed" / "timing.pkl").exists())


class Calibration(unittest.TestCase):
    OPS = ["OpsInputVideosAudios", "OpsSyncMultiviewVideos", "OpsTrackingCalib", "OpsCalibrate", "OpsReportCalib"]

    def changes(self, n):
        return {"OpsSyncMultiviewVideos.search_win": [0, 0], "OpsCalibrate.cam_intrinsics":
                {f"cam{i:02d}": K for i in range(1, n + 1)}, "OpsTrackingCalib.CalibCppParams.FrameStep": 5}

    def test_test_pattern_footage_fails_with_no_person_found(self):
        run = make_run("pattern", [lambda p: pattern_video(p, 2.0)] * 2)
        messages, status, err = run_engine(run, settings_for(run, self.OPS, self.changes(2)))
        last = messages[-1]
        self.assertEqual((last["pipeline_state"], last["cur_ops"], last["error_code"]),
                         ("FAILED", "OpsTrackingCalib", "VN_060_036_0002"), err)
        self.assertIn("No person found in the videos", last["cur_ops_message"])
        self.assertFalse((run / "calib").exists())

    @unittest.skipUnless(VTEST.is_file(), "opencv-doc is not installed")
    def test_identical_views_pass_2d_and_sync_and_fail_calibration(self):
        def copy(p):
            ffmpeg("-t", "4", "-i", str(VTEST), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                   str(p))
        run = make_run("identical", [copy] * 4)
        messages, status, err = run_engine(run, settings_for(run, self.OPS, self.changes(4)))
        states = [(m["cur_ops"], m["pipeline_state"]) for m in messages]
        self.assertIn(("OpsCalibrate", "RUNNING"), states, err)
        last = messages[-1]
        self.assertEqual((last["pipeline_state"], last["cur_ops"], last["error_code"]),
                         ("FAILED", "OpsCalibrate", "VN_060_003_0005"), err)
        self.assertIn("The cameras show identical views", last["cur_ops_message"])
        self.assertFalse(any((run / "calib").glob("*.pkl")) if (run / "calib").exists() else False)
        # The 2D step found people in every camera.
        for i in range(1, 5):
            doc = json.loads((run / "zoroz_calib_tmp" / f"cam{i:02d}.json").read_text())
            self.assertGreater(sum(1 for fr in doc["frames"] if fr), len(doc["frames"]) // 2)
            self.assertEqual(len(doc["frames"][0][0]["kp"]), 17)


def circle_calibration(calib_dir, cams, width, height):
    """Calibration files as an action run holds them: cameras on a 4 m circle looking at the centre."""
    calib_dir.mkdir(parents=True, exist_ok=True)
    for i, cam in enumerate(cams):
        a = 2 * np.pi * i / len(cams)
        c = np.array([4 * np.cos(a), 4 * np.sin(a), 1.5])
        f = -c / np.linalg.norm(c)
        right = np.cross(f, [0.0, 0.0, 1.0])
        right /= np.linalg.norm(right)
        r = np.vstack([right, np.cross(f, right), f])
        k = np.array([[500.0, 0, width / 2], [0, 500.0, height / 2], [0, 0, 1]])
        record = {"K": k, "Rt": np.hstack([r, (-r @ c).reshape(3, 1)]), "imgWidth": np.int64(width),
                  "imgHeight": np.int64(height), "distCoeffs": np.zeros((5, 1))}
        with open(calib_dir / f"{cam}.pkl", "wb") as f_:
            pickle.dump(record, f_)


class Motion(unittest.TestCase):
    OPS = ["OpsInputVideosAudios", "OpsSyncMultiviewVideos", "OpsZoroz", "OpsPrepKalmanData", "OpsKalman",
           "OpsBlenderFBXExport"]
    CHANGES = {"OpsSyncMultiviewVideos.search_win": [0, 0], "OpsSyncMultiviewVideos.action_end_time": 2.0,
               "OpsZoroz.max_actor_number": 2, "OpsKalman.fps": 10, "OpsPrepKalmanData.fps": 10}

    def setUp(self):
        # The plumbing of the motion step, with the geometry program's stand-in whatever is built.
        os.environ["VORN_OPEN_GEOMETRY"] = str(HERE / "fake_geometry.py")

    def tearDown(self):
        os.environ.pop("VORN_OPEN_GEOMETRY", None)

    @unittest.skipUnless(VTEST.is_file(), "opencv-doc is not installed")
    def test_people_give_tracks_and_one_animation_per_actor(self):
        def clip(start):
            return lambda p: ffmpeg("-ss", str(start), "-t", "3", "-i", str(VTEST), "-c:v", "libx264", "-preset",
                                    "ultrafast", "-pix_fmt", "yuv420p", str(p))
        run = make_run("motion", [clip(0), clip(5)])
        circle_calibration(run / "calib", ["cam01", "cam02"], 768, 576)
        (run / "rig").mkdir()
        shutil.copy(HERE.parents[1] / "data" / "rig" / "default" / "vorn_ka" / "mapping_body.csv", run / "rig")
        messages, status, err = run_engine(run, settings_for(run, self.OPS, self.CHANGES), "Action")
        self.assertEqual(messages[-1]["pipeline_state"], "FINISHED", err)
        running = [m["cur_ops"] for m in messages if m["pipeline_state"] == "RUNNING"]
        self.assertEqual(sorted(set(running)), sorted(self.OPS))
        tracks = json.loads((run / "pose2d_track" / "cam01.json").read_text())
        self.assertEqual(tracks["image_size"], [768, 576])
        self.assertEqual(len(tracks["tracks"]), 2)
        frame = tracks["tracks"][0]["frames"][0]
        self.assertEqual(len(frame["keypoints"]), 17)
        self.assertLess(max(f["t_ms"] for t in tracks["tracks"] for f in t["frames"]), 2000)
        glbs = sorted(p.name for p in (run / "blender").glob("*.glb"))
        self.assertEqual(glbs, ["actor1_vornia.glb", "actor2_vornia.glb"])
        self.assertEqual((run / "blender" / "actor1_vornia.glb").read_bytes()[:4], b"glTF")
        # A take without a profile gets one measured (the stand-in still figure stands 1 m up).
        measured = json.loads((run / "actor_profile" / "actor_skeleton.json").read_text())
        self.assertEqual([j["name"] for j in measured["joints"]][-1], "Mid_Ear")
        self.assertAlmostEqual(measured["height_m"], 1.0 / 0.93, places=2)
        # The rig's bone mapping went to the geometry program.
        skeleton = json.loads((run / "kalman" / "input" / "skeleton.json").read_text())
        self.assertIn({"source": "Hips", "target": "ka_hips"}, skeleton["bones"])

    @unittest.skipUnless(VTEST.is_file(), "opencv-doc is not installed")
    def test_the_takes_tracking_box_chooses_the_person(self):
        # Of the three people in the first frame, the box names the one on the left, not the one the
        # detector is surest of.
        box = [240.0, 200.0, 295.0, 330.0]
        clip = lambda p: ffmpeg("-t", "2", "-i", str(VTEST), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                "yuv420p", str(p))
        run = make_run("prior_box", [clip, clip])
        (run / "actor_prior_obs").mkdir()
        (run / "actor_prior_obs" / "actor_prior_obs_1.json").write_text(json.dumps(
            {"track_id": 0, "actor_id": 1, "actor_name": "A", "bbox_cams": [
                {"camid": 1, "timestamp_ms": 0, "bbox_tlbr": box}]}))
        changes = {k: v for k, v in self.CHANGES.items() if k.split(".")[0] in self.OPS[:3]}
        changes["OpsZoroz.max_actor_number"] = 1
        messages, status, err = run_engine(run, settings_for(run, self.OPS[:3], changes), "Action")
        self.assertEqual(messages[-1]["pipeline_state"], "FINISHED", err)
        for cam, inside in (("cam01", True), ("cam02", False)):
            first = json.loads((run / "pose2d_track" / f"{cam}.json").read_text())["tracks"][0]["frames"][0]
            hips = [(first["keypoints"][j][0], first["keypoints"][j][1]) for j in (11, 12)]
            self.assertEqual(all(box[0] <= x <= box[2] and box[1] <= y <= box[3] for x, y in hips), inside, cam)

    def test_test_pattern_footage_fails_with_no_person_found(self):
        run = make_run("motion_pattern", [lambda p: pattern_video(p, 2.0)] * 2)
        circle_calibration(run / "calib", ["cam01", "cam02"], 160, 120)
        messages, status, err = run_engine(run, settings_for(run, self.OPS, self.CHANGES), "Action")
        last = messages[-1]
        self.assertEqual((last["pipeline_state"], last["cur_ops"], last["error_code"]),
                         ("FAILED", "OpsZoroz", "VN_060_022_0004"), err)
        self.assertIn("No person found in the videos", last["cur_ops_message"])
        self.assertFalse((run / "blender").exists())


class TrackAssociation(unittest.TestCase):
    """Each camera numbers its people on its own; the motion needs one number per person."""

    def test_tracks_are_renumbered_by_the_epipolar_geometry(self):
        sys.path.insert(0, str(ROOT / "root" / "python" / "lib" / "python3.10" / "site-packages"))
        from zoroz_base.openengine import associate, geometry
        work = ROOT / "associate"
        cams = ["cam01", "cam02", "cam03"]
        circle_calibration(work / "calib", cams, 1280, 720)
        geometry.write_calibration_json(work / "calib", cams, work / "calibration.json", RuntimeError)
        calib = json.loads((work / "calibration.json").read_text())
        rng = np.random.default_rng(7)
        # Three people standing apart, 17 joints each, 30 frames; the second camera sees person 0 as its
        # track 2 and so on, the third sees only two of them, one numbered 5.
        people = [rng.normal([x, y, 1.0], [0.15, 0.15, 0.45], (30, 17, 3)) for x, y in ((-1, 0), (1, 0.5), (0, -1))]
        numbering = {"cam01": {0: 0, 1: 1, 2: 2}, "cam02": {0: 2, 1: 0, 2: 1}, "cam03": {1: 5, 2: 0}}
        (work / "kp").mkdir()
        for cam in cams:
            c = calib["cameras"][cam]
            k, r, t = (np.array(c[n]) for n in ("K", "R", "t"))
            frames = []
            for f in range(30):
                frame = []
                for person, track in numbering[cam].items():
                    x = (k @ (r @ people[person][f].T + t.reshape(3, 1))).T
                    kp = np.column_stack([x[:, :2] / x[:, 2:], np.full(17, 0.9)])
                    kp[:, :2] += rng.normal(0, 1.0, (17, 2))
                    frame.append({"track": track, "kp": kp.tolist()})
                frames.append(frame)
            (work / "kp" / f"{cam}.json").write_text(json.dumps({"camera": cam, "width": 1280, "height": 720,
                                                                 "fps": 10, "frames": frames}))
        associate.associate(work / "kp", cams, calib)
        for cam in cams:
            doc = json.loads((work / "kp" / f"{cam}.json").read_text())
            c = calib["cameras"][cam]
            k, r, t = (np.array(c[n]) for n in ("K", "R", "t"))
            # Each renumbered track of the camera is the reference camera's person of that number.
            self.assertEqual(sorted({p["track"] for p in doc["frames"][0]}), sorted(numbering[cam]), cam)
            for p in doc["frames"][0]:
                x = k @ (r @ people[p["track"]][0][0] + t)
                self.assertLess(np.hypot(*(np.array(p["kp"][0][:2]) - x[:2] / x[2])), 5.0, (cam, p["track"]))


class LauncherErrorCodes(unittest.TestCase):
    def test_a_named_code_is_used_only_from_the_operations_own_table(self):
        import importlib.util
        found = importlib.util.spec_from_file_location("engine_host", ENGINE_HOST)
        host = importlib.util.module_from_spec(found)
        found.loader.exec_module(host)
        tables = host.ErrorTables(ERROR_TABLES)
        cases = [("OpsCalibrate", "VN_060_003_0005", "VN_060_003_0005", "The cameras show identical views"),
                 ("OpsCalibrate", "VN_060_036_0002", "VN_060_003_0999", "Camera calibration failed"),
                 ("OpsCalibrate", "", "VN_060_003_0999", "Camera calibration failed"),
                 ("NoSuchOperation", "VN_060_003_0005", tables.unknown[0], tables.unknown[1].split("\n")[-1])]
        for op, named, code, text in cases:
            with self.subTest(op=op, named=named):
                got_code, got_text = tables.lookup(op, named)
                self.assertEqual(got_code, code)
                self.assertTrue(got_text.startswith(f"\n{code}\nSuggestions:\n"), got_text)
                self.assertTrue(got_text.endswith("Message: \n" + text), got_text)


class Install(unittest.TestCase):
    def test_a_root_holding_something_else_is_left_alone(self):
        root = ROOT / "foreign"
        root.mkdir()
        (root / "engine_info.ini").write_text("[engine]\nname = another\n")
        done = subprocess.run(["bash", str(HERE.parent / "install.sh"), str(root)], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn("not touching it", done.stderr)
        self.assertEqual(sorted(p.name for p in root.iterdir()), ["engine_info.ini"])

    def test_reinstall_over_an_earlier_install(self):
        done = subprocess.run(["bash", str(HERE.parent / "install.sh"), str(ROOT / "root"), str(GEOMETRY)],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((ROOT / "root" / "pose" / "node_modules" / "@vladmandic" / "human" / "models" /
                         "movenet-lightning.bin").is_file())


class SharedWithTheStandIn(unittest.TestCase):
    """Both engines install the one source of what they do alike; each keeps its own pickle protocol
    variable, and both refuse a settings file that is not a regular file instead of waiting on it."""

    PROBE = """
import os, pickle, sys
from pathlib import Path
from zoroz_base.operations import execution
from zoroz_base.%s import files
work = Path(sys.argv[1])
os.environ[sys.argv[2]] = "2"
files.write_pickle(work / "p.pkl", {"a": 1})
print(pickle.load(open(work / "p.pkl", "rb")) == {"a": 1}, open(work / "p.pkl", "rb").read(2) == b"\\x80\\x02")
os.mkfifo(work / "settings.yaml")
try:
    execution.execute_yaml_pipeline(work / "settings.yaml")
except ValueError as e:
    print(e)
"""

    def test_both_installs_hold_the_same_shared_module_and_read_alike(self):
        standin = ROOT / "standin"
        subprocess.run(["bash", str(HERE.parents[1] / "tools/standin-engine/install.sh"), str(standin)], check=True,
                       stdout=subprocess.DEVNULL)
        source = HERE.parents[1] / "tools/standin-engine/python/zoroz_base/common"
        for root, package, variable in [(ROOT / "root", "openengine", "VORN_OPEN_ENGINE_PICKLE_PROTOCOL"),
                                        (standin, "standin", "VORN_STANDIN_PICKLE_PROTOCOL")]:
            with self.subTest(package=package):
                site = root / "python" / "lib" / "python3.10" / "site-packages"
                for f in source.glob("*.py"):
                    self.assertEqual((site / "zoroz_base" / "common" / f.name).read_bytes(), f.read_bytes(), f.name)
                work = Path(tempfile.mkdtemp(dir=ROOT))
                done = subprocess.run([str(root / "python" / "bin" / "python3"), "-c", self.PROBE % package, str(work),
                                       variable], capture_output=True, text=True, timeout=60,
                                      env={"PATH": "/usr/bin:/bin", "PYTHONPATH": str(site), "VORN_STANDIN_WORKER": "0"})
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.splitlines(), ["True True", f"{work}/settings.yaml is not a regular file"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
