"""The farm road end to end: a project of three generated takes (a calibration and two actions), the
stand-in engine, a real single-node Slurm in a temporary folder, and tools/farm/vornia-submit, whose
action array depends on the calibration job. Every take must complete, the actions only after the
calibration, and each in its own job.

    tst_slurm_array.py VORNIA_CLI SOURCE_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

CLI, SOURCE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tests", "farm"))
from slurm_cluster import SlurmCluster  # noqa: E402


def run(cmd, env, check=True):
    r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=300)
    if check and r.returncode != 0:
        raise AssertionError(f"{cmd} ended with {r.returncode}:\n{r.stdout}\n{r.stderr[-4000:]}")
    return r


def footage(folder, env):
    os.makedirs(folder)
    for take in ("calib", "walk", "jump"):
        for cam in ("cam01", "cam02"):
            run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=10",
                 "-t", "2", "-c:v", "mpeg4", "-q:v", "20", os.path.join(folder, f"{take}_{cam}.mp4")], env)


class SlurmArray(unittest.TestCase):
    def test_array_over_three_takes(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ)
            home = os.path.join(tmp, "home")
            os.makedirs(home)
            env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                       TMPDIR=os.path.join(tmp, "tmp"), QT_QPA_PLATFORM="offscreen",
                       VORN_INSTALL_ROOT=os.path.join(tmp, "install-root"))
            os.makedirs(env["TMPDIR"])
            run(["bash", os.path.join(SOURCE, "tools/standin-engine/install.sh"), env["VORN_INSTALL_ROOT"]], env)
            run([CLI, "project", "create", "--camera-type", "webcam_720p", "--cameras", "2", "--name", "Farm"], env)
            footage(os.path.join(tmp, "footage"), env)
            imported = json.loads(run([CLI, "take", "import-folder", "Farm", os.path.join(tmp, "footage"),
                                       "--all"], env).stdout)["imported"]
            self.assertEqual(sorted(t["takeName"] for t in imported), ["calib", "jump", "walk"])

            with SlurmCluster(os.path.join(tmp, "slurm")) as cluster:
                env["SLURM_CONF"] = cluster.env["SLURM_CONF"]
                out = run([os.path.join(SOURCE, "tools/farm/vornia-submit"), "Farm", "--cli", CLI,
                           "--work-dir", os.path.join(tmp, "farm")], env)
                jobs = json.loads(out.stdout)
                calib_job, action_job = jobs["calibration"]["jobId"], jobs["actions"]["jobId"]
                self.assertEqual(len(jobs["calibration"]["takeIds"]), 1)
                self.assertEqual(len(jobs["actions"]["takeIds"]), 2)
                # Until the calibration ends, the actions wait on it.
                r = run(["squeue", "-h", "-j", action_job, "-o", "%r"], env)
                self.assertTrue(all("Dependency" in line or "None" in line for line in r.stdout.split()),
                                r.stdout)

                deadline = time.monotonic() + 600
                while run(["squeue", "-h", "-j", f"{calib_job},{action_job}"], env, check=False).stdout.strip():
                    if time.monotonic() > deadline:
                        self.fail("the jobs did not end within 600 s:\n" + cluster.logs())
                    time.sleep(0.5)

                logs = ""
                for name in sorted(os.listdir(os.path.join(tmp, "farm"))):
                    if name.endswith(".out"):
                        with open(os.path.join(tmp, "farm", name), errors="replace") as f:
                            logs += f"--- {name}\n" + "".join(f.readlines()[-15:])

            takes = {t["takeName"]: t for t in json.loads(run([CLI, "take", "status", "Farm"], env).stdout)["takes"]}
            for name, take in takes.items():
                self.assertEqual(take["runStatus"], "Completed", f"{name}:\n{logs}")
                self.assertIsNone(take["lockedBy"])
            calib_end = takes["calib"]["run"]["endTime"]
            for name in ("walk", "jump"):
                self.assertGreaterEqual(takes[name]["run"]["startTime"], calib_end)
            # The calibration made on the farm is the project's active one.
            project = json.loads(run([CLI, "project", "show", "Farm"], env).stdout)
            self.assertEqual([c["isActive"] for c in project["calibrations"]], [True])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
