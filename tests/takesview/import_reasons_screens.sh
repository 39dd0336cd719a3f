#!/usr/bin/env bash
# What the takes screens tell a user, in the real application on a virtual X display with an empty home
# folder, driven by the preloaded driver (ScreensDriver.cpp). The capture folder holds generated camera
# videos for a two-camera project: walk (valid), a valid take whose files are named like markup, jump
# (three cameras, the third out of range) and run (30 and 25 fps). A folder without videos and a folder
# that is no project give the two warnings.
# Usage: import_reasons_screens.sh <app> <driver.so> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"
driver="$2"
shots="${3:-}"
work=$(mktemp -d)
trap '[ -n "${VORN_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
unset QT_QPA_PLATFORM

capture="$work/capture"
mkdir -p "$capture/day1" "$work/no_videos" "$work/not_a_project"
echo "notes" >"$work/no_videos/notes.txt"
make_video() {
    ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=1920x1080:rate=$3" -t "$2" \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$1"
}
make_video "$capture/day1/walk_cam01.mp4" 2 30
make_video "$capture/day1/walk_cam02.mp4" 2 30
make_video "$capture/<h1>big<h1>_cam01.mp4" 1 30
make_video "$capture/<h1>big<h1>_cam02.mp4" 1 30
make_video "$capture/jump_cam01.mp4" 1 30
make_video "$capture/jump_cam02.mp4" 1 30
make_video "$capture/jump_cam03.mp4" 1 30
make_video "$capture/run_cam01.mp4" 1 30
make_video "$capture/run_cam02.mp4" 1 25

report="$work/reasons.report"
rc=0
VORN_SMOKE_SCENARIO=import-reasons VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
    VORN_IMPORT_FOLDER="$capture" VORN_EMPTY_FOLDER="$work/no_videos" VORN_NO_PROJECT_FOLDER="$work/not_a_project" \
    timeout 240 xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$driver" "$app" \
    >"$work/app.out" 2>&1 || rc=$?
echo "== import-reasons (exit status $rc)"
cat "$report" 2>/dev/null || echo "(no report)"
if [ "$rc" -ne 0 ] || ! grep -q '^DONE$' "$report" 2>/dev/null || grep -q '^FAIL' "$report"; then
    echo "-- application output:"; tail -n 80 "$work/app.out"
    exit 1
fi

# The logged words are the ones shown; QML reported no script error.
log=$(cat "$HOME"/vornia/projects/.logs/vorn_desktop_*.log)
grep -q "No video files found in $work/no_videos" <<<"$log" || { echo "the empty scan was not logged"; exit 1; }
grep -q "Project not found at path $work/not_a_project" <<<"$log" || { echo "the failed open was not logged"; exit 1; }
bad=$(qml_script_errors <<<"$log")
if [ -n "$bad" ]; then
    echo "script errors in the log:"; echo "$bad"; exit 1
fi
echo "screens told: ok"
