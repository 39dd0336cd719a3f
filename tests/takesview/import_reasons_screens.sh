#!/usr/bin/env bash
# What the takes screens tell a user, in the real application on a virtual X display with an empty home
# folder, driven by the preloaded driver (ScreensDriver.cpp). The capture folder holds generated camera
# videos for a two-camera project: walk (valid), a valid take whose files are named like markup, jump
# (three cameras, the third out of range) and run (30 and 25 fps). A folder without videos and a folder
# that is no project give the two warnings.
# Usage: import_reasons_screens.sh <app> <driver.so> [screenshot folder]
source "$(dirname "$0")/../support/window_test.sh"
app="$1"
driver="$2"
shots="${3:-}"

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

run_driven import-reasons 240 VORN_IMPORT_FOLDER="$capture" VORN_EMPTY_FOLDER="$work/no_videos" \
    VORN_NO_PROJECT_FOLDER="$work/not_a_project"

# The logged words are the ones shown; QML reported no script error.
log=$(cat "$HOME"/vornia/projects/.logs/vorn_desktop_*.log)
grep -q "No video files found in $work/no_videos" <<<"$log" || { echo "the empty scan was not logged"; exit 1; }
grep -q "Project not found at path $work/not_a_project" <<<"$log" || { echo "the failed open was not logged"; exit 1; }
bad=$(qml_script_errors <<<"$log")
if [ -n "$bad" ]; then
    echo "script errors in the log:"; echo "$bad"; exit 1
fi
echo "screens told: ok"
