#!/usr/bin/env bash
# The open engine through the real application on a virtual X display, as a new user meets it: the
# demonstration project with the open engine installed, its calibration take processed from its row.
#  1. test-pattern footage (with a clap in its sound): the run ends "Failed" with the engine's own
#     "No person found in the videos";
#  2. four copies of real footage of people (opencv-doc's vtest.avi, with the same clap): the 2D and
#     synchronisation steps pass and the calibration fails with its own "identical views" error.
# Usage: open_engine_screens.sh <app> <driver.so> <demo-setup> <geometry program> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"
driver="$2"
setup="$3"
geometry="$4"
shots="${5:-}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
vtest=/usr/share/doc/opencv-doc/examples/data/vtest.avi
[ -f "$vtest" ] || { echo "opencv-doc is not installed ($vtest missing)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/install-root"
bash "$here/open-engine/install.sh" "$root" "$geometry" >/dev/null
export VORN_INSTALL_ROOT="$root"
unset QT_QPA_PLATFORM

clap="aevalsrc=0.004*(random(0)-0.5)+if(between(t\,1.0\,1.03)\,0.9*sin(2*PI*1800*t)*exp(-(t-1.0)*150)\,0):s=48000:d=4"

scenario() {
    local name="$1" kind="$2"
    local base="$work/$name"
    export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data" TMPDIR="$base/tmp"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR" "$base/footage"
    # The demonstration set-up keeps footage it finds under its own names.
    for c in 01 02 03 04; do
        local out="$base/footage/calibration_cam$c.mp4"
        if [ "$kind" = pattern ]; then
            ffmpeg -v error -y -f lavfi -i "testsrc=size=1280x720:rate=10:duration=4" -f lavfi -i "$clap" \
                -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$out"
        else
            ffmpeg -v error -y -t 4 -i "$vtest" -f lavfi -i "$clap" -map 0:v -map 1:a -vf "scale=960:720,pad=1280:720:160:0" \
                -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$out"
        fi
    done
    "$setup" "$base/footage" >"$base/setup.out" 2>&1 || { cat "$base/setup.out"; exit 1; }
    local report="$base/report" rc=0
    VORN_SMOKE_SCENARIO="$name" VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
        timeout 800 xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$driver" "$app" \
        >"$base/app.out" 2>&1 || rc=$?
    echo "== $name (exit status $rc)"
    cat "$report" 2>/dev/null || echo "(no report)"
    if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
        echo "-- application output:"; tail -n 80 "$base/app.out"
        for log in "$base"/home/vornia/projects/Demo/takes/calibration/run*/log/*.log; do
            [ -f "$log" ] && { echo "-- $log"; tail -n 40 "$log"; }
        done
        exit 1
    fi
    local bad=""
    for log in "$HOME"/vornia/projects/.logs/vorn_desktop_*.log; do
        bad+=$(qml_script_errors "$log")
    done
    [ -z "$bad" ] || { echo "QML errors in the log:"; echo "$bad"; exit 1; }
}

scenario open_no_person pattern
scenario open_identical vtest
# The identical views got past the 2D step: people were found in every camera.
kp=$(find "$work/open_identical/home" -path '*zoroz_calib_tmp/cam01.json' | head -n 1)
[ -n "$kp" ] || { echo "no 2D keypoints of the vtest copies"; exit 1; }
python3 - "$kp" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
seen = sum(1 for f in doc["frames"] if f)
assert seen > len(doc["frames"]) // 2, f"people in {seen} of {len(doc['frames'])} frames"
PY
echo "open engine screens passed"
