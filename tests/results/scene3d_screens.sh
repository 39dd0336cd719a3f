#!/usr/bin/env bash
# The 3D results as a user meets them: the demonstration project processed by the stand-in engine on the
# command line, then opened in the real application on a virtual X display with GLX (the 3D views need
# it), driven by Scene3dDriver.cpp: the animated figure beside the calibrated cameras at two times of the
# videos, and the figure's root in cam01's overlay checked against its projection through cam01's
# calibration (scene3d_overlay_check.py).
# Usage: scene3d_screens.sh <app> <driver.so> <demo-setup> <vornia-cli> [screenshot folder]
set -euo pipefail
app="$1"
driver="$2"
setup="$3"
cli="$4"
shots="${5:-}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/tests/support/window_test.sh"
export XDG_DATA_HOME="$work/data"
root="$work/install-root"
bash "$here/tools/standin-engine/install.sh" "$root" >/dev/null
export VORN_INSTALL_ROOT="$root"
"$setup" "$work/footage" >"$work/setup.out" 2>&1 || { cat "$work/setup.out"; exit 1; }
timeout 600 "$cli" take process Demo --all >"$work/process.out" 2>"$work/process.err" \
    || { tail -n 5 "$work/process.out"; tail -n 30 "$work/process.err"; exit 1; }

report="$work/scene3d.report"
# Freed memory is filled (MALLOC_PERTURB_), so that a 3D view left holding a freed scene manager after
# the take changes crashes every time instead of now and then.
rc=0
VORN_SMOKE_SCENARIO=scene3d VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
    timeout 400 xvfb-run -a -s "-screen 0 1600x1000x24 +extension GLX" env QT_QPA_PLATFORM=xcb MALLOC_PERTURB_=165 \
    LD_PRELOAD="$driver" "$app" >"$work/app.out" 2>&1 || rc=$?
echo "== scene3d (exit status $rc)"
cat "$report" 2>/dev/null || echo "(no report)"
if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
    echo "-- application output:"; tail -n 80 "$work/app.out"
    exit 1
fi

project="$HOME/vornia/projects/Demo"
walk=$(grep -l '"takeName": *"walk"' "$project"/takes/.take_*/.meta.json | head -n 1)
glb="$(dirname "$walk")/run/actor1_vornia.glb"
calib=$(ls -d "$project"/calibs/calib_*/calib | head -n 1)
fps=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 \
    "$work/footage/walk_cam01."* | head -n 1)
fps=$(/usr/bin/python3 -c "from fractions import Fraction; print(float(Fraction('$fps')))")
/usr/bin/python3 "$(dirname "$0")/scene3d_overlay_check.py" "$report" "$glb" "$calib" "$fps" 10

bad=""
for log in "$HOME"/vornia/projects/.logs/vorn_desktop_2*.log; do
    bad+=$(qml_script_errors "$log")
done
if [ -n "$bad" ]; then
    echo "QML errors in the log:"; echo "$bad"; exit 1
fi
grep -h -q "Balsam finished: QML file generated: " "$HOME"/vornia/projects/.logs/vorn_desktop_2*.log \
    || { echo "no conversion logged"; exit 1; }
echo "scene3d screens passed"
