#!/usr/bin/env bash
# Cloud runs as a user meets them, in the real application on a virtual X display against the loopback
# cloud program over HTTPS: a cloud project with a calibration take and an action take (made by the
# preloaded CloudDriver, scenario "cloud-runs"), the tool bar's "Process all Takes" hovered while signed
# out (its tool tip says why it is off), the sign-in, the button clicked with xdotool, the calibration
# running while the action waits, and both completed with their outputs filed. The cloud serves real
# outputs made here with the stand-in engine's writers: calibration and timing pickles, a GLB animation
# in a zip. The log must hold no pre-signed address.
# Usage: cloud_runs_screens.sh <app> <driver.so> <fakecloud> <browser.sh> <standin python dir> [shots]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"; driver="$2"; fakecloud="$3"; browser="$4"; standin="$5"; shots="${6:-}"
work=$(mktemp -d)
cloud_pid=
trap '[ -n "$cloud_pid" ] && kill "$cloud_pid" 2>/dev/null; [ -n "${VORN_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/tls" "$work/marks" "$work/videos" \
    "$work/outputs/volume" "$work/outputs/job"
[ -n "$shots" ] || shots="$work/shots"
mkdir -p "$shots"
unset QT_QPA_PLATFORM

videos=()
for name in calib_cam01 calib_cam02 walk_cam01 walk_cam02; do
    v="$work/videos/$name.mp4"
    ffmpeg -loglevel error -f lavfi -i "testsrc=size=640x360:rate=30" -t 4 -pix_fmt yuv420p "$v"
    videos+=("$v")
done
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

"$fakecloud" --tls "$work/tls" --run-seconds 4 --outputs-dir "$work/outputs" >"$work/cloud.out" 2>&1 &
cloud_pid=$!
for _ in $(seq 1 100); do grep -q '^base:' "$work/cloud.out" && break; sleep 0.1; done
base=$(sed -n 's/^base: //p' "$work/cloud.out")
ca=$(sed -n 's/^authority: //p' "$work/cloud.out")
[ -n "$base" ] || { cat "$work/cloud.out"; exit 1; }
printf '[cloud]\ntestCloudUrl=%s\ntestCloudAuthority=%s\njobPollWaitMs=500\n' "$base" "$ca" >"$work/settings.ini"

export IS_TEST_API=1 BROWSER="$browser" VORN_FAKE_BROWSER_CA="$ca" VORN_FAKE_BROWSER_DELAY=1
export VORN_FAKE_BROWSER_LOG="$work/browser.log"
export VORN_SMOKE_SCENARIO=cloud-runs VORN_SMOKE_REPORT="$work/report" VORN_SMOKE_SHOTS="$shots"
export VORN_DEMO_MARKS="$work/marks" VORN_DEMO_VIDEOS=$(IFS=:; echo "${videos[*]}")
export APP="$app" DRIVER="$driver" WORK="$work" SHOTS="$shots"

rc=0
timeout 400 xvfb-run -a -s "-screen 0 1920x1080x24" bash <<'INNER' || rc=$?
set -euo pipefail
shot() { xwd -root | convert xwd:- "$SHOTS/$1"; }
wait_for() { for _ in $(seq 1 "$2"); do [ -e "$1" ] && return 0; sleep 0.2; done; return 1; }
env LD_PRELOAD="$DRIVER" "$APP" -s "$WORK/settings.ini" >"$WORK/app.out" 2>&1 &
pid=$!
wait_for "$WORK/marks/hover-signed-out" 300 || { shot no_project.png; echo "the takes were not made"; kill $pid; exit 1; }
sleep 1
win=$(xdotool search --name "Vorn Pro" | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$win")"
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
echo "== report"; cat "$work/report" 2>/dev/null || echo "(no report)"
cp "$work/app.out" "$shots/app.log" 2>/dev/null || true
errors=$(qml_script_errors "$work/app.out")
if [ -n "$errors" ]; then echo "QML script errors:"; echo "$errors"; exit 1; fi
if grep -q 'X-Signature' "$work/app.out"; then echo "a pre-signed address reached the log"; exit 1; fi
if [ "$rc" -ne 0 ] || ! grep -q '^DONE$' "$work/report" 2>/dev/null || grep -q '^FAIL' "$work/report"; then
    echo "-- application output:"; tail -n 80 "$work/app.out"; exit 1
fi
