#!/usr/bin/env bash
# Cloud runs as a user meets them, in the real application on a virtual X display against the loopback
# cloud program over HTTPS: a cloud project with a calibration take and an action take (made by the
# preloaded CloudDriver, scenario "cloud-runs"), the tool bar's "Process all Takes" hovered while signed
# out (its tool tip says why it is off), the sign-in, the button clicked with xdotool, the calibration
# running while the action waits, and both completed with their outputs filed. The cloud serves real
# outputs made here with the stand-in engine's writers: calibration and timing pickles, a GLB animation
# in a zip. The log must hold no pre-signed address.
# Usage: cloud_runs_screens.sh <app> <driver.so> <fakecloud> <browser.sh> <standin python dir> [shots]
source "$(dirname "$0")/cloud_common.sh"
app="$1"; driver="$2"; fakecloud="$3"; browser="$4"; standin="$5"
cloud_work "${6:-}"
mkdir -p "$work/outputs/volume" "$work/outputs/job"
cloud_videos 4 calib_cam01 calib_cam02 walk_cam01 walk_cam02
ffmpeg -loglevel error -f lavfi -i "testsrc=size=320x180:rate=30" -t 2 -pix_fmt yuv420p "$work/outputs/job/mp4.mp4"

# The outputs of a finished volume and job, as the cloud lists them (file name = output key).
PYTHONPATH="$standin" /usr/bin/python3 - "$work/outputs" <<'PY'
import sys, zipfile, pathlib
import numpy as np
from zoroz_base.standin import files, glb
out = pathlib.Path(sys.argv[1])
for i, cam in enumerate(["cam01", "cam02"]):
    k = np.array([[500.0, 0, 320], [0, 500.0, 180], [0, 0, 1]])
    rt = np.hstack([np.eye(3), np.array([[2.0 * i - 1.0], [0.0], [4.0]])])
    files.write_pickle(out / "volume" / f"{cam}_volume_output.pkl",
                       {"cameraId": cam, "K": k, "Rt": rt, "distCoeffs": np.zeros((5, 1)), "hasK": True,
                        "hasRt": True, "imgWidth": np.int64(640), "imgHeight": np.int64(360)})
timing = {"crop_duration_ms": np.int64(4000), "cams_delays_ms": {"cam01": np.int64(0), "cam02": np.int64(33)}}
files.write_pickle(out / "volume" / "sync_data.pkl", timing)
files.write_pickle(out / "job" / "sync_data.pkl", timing)
(out / "volume" / "volume_report.pdf").write_bytes(b"%PDF-1.4 loopback report\n")
anim = out / "actor_1_vornia.glb"
glb.write_actors_glb(anim, [1], 4.0)
with zipfile.ZipFile(out / "job" / "ALL_GLB.zip", "w") as z:
    z.write(anim, "actor_1_vornia.glb")
anim.unlink()
PY

cloud_start "$fakecloud" $'jobPollWaitMs=500\n' --run-seconds 4 --outputs-dir "$work/outputs"
cloud_app_env cloud-runs "$browser" 1

rc=0
timeout 400 xvfb-run -a -s "-screen 0 1920x1080x24" bash <<'INNER' || rc=$?
source "$CLOUD_COMMON"
app_start hover-signed-out "the takes were not made" no_project.png
at() { local xy; xy=$(cat "$WORK/marks/$1"); echo "$((X + ${xy% *})) $((Y + ${xy#* }))"; }
# Signed out: the button is off and its tool tip says why.
read -r px py <<<"$(at process_xy)"
xdotool mousemove $((px - 3)) "$py"; sleep 0.3; xdotool mousemove "$px" "$py"; sleep 2
shot cloud_process_signed_out.png
xdotool mousemove $((X + 5)) $((Y + 400))
touch "$WORK/marks/hovered"
wait_for "$WORK/marks/ready-to-process" 450 || { shot no_service.png; echo "processing never available"; kill $pid; exit 1; }
sleep 1
read -r px py <<<"$(at process_xy)"
xdotool mousemove "$px" "$py" click 1
wait_for "$WORK/marks/calib-running" 300 || { shot no_run.png; echo "the calibration never ran"; kill $pid; exit 1; }
xdotool mousemove $((X + 5)) $((Y + 400))
sleep 1
shot cloud_calibration_running.png
wait_for "$WORK/marks/completed" 900 || { shot not_completed.png; echo "the runs did not complete"; kill $pid; exit 1; }
sleep 1.5
shot cloud_runs_completed.png
touch "$WORK/marks/shots-done"
rc=0; wait $pid || rc=$?
echo "application exit status: $rc"
[ "$rc" -eq 0 ]
INNER
cloud_report
if grep -q 'X-Signature' "$work/app.out"; then echo "a pre-signed address reached the log"; exit 1; fi
cloud_verdict "$rc" 80
