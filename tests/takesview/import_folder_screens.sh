#!/usr/bin/env bash
# A folder import as a new user goes through it: the real application on a virtual X display with an
# empty home folder, driven by the preloaded driver (ImportDriver.cpp). The folder holds generated camera
# videos: walk and calib for both cameras, run for three cameras (one too many) and a file without a
# take name. Then the project's takes and videos on disk are checked.
# Usage: import_folder_screens.sh <app> <driver.so> [screenshot folder]
source "$(dirname "$0")/../support/window_test.sh"
app="$1"
driver="$2"
shots="${3:-}"

capture="$work/capture"
mkdir -p "$capture/day1" "$capture/day1/calibration"
make_video() {
    ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=1920x1080:rate=30" -t "$2" \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$1"
}
make_video "$capture/day1/walk_cam01.mp4" 3
make_video "$capture/day1/walk_cam02.mp4" 3
make_video "$capture/day1/calibration/calib_cam01.mp4" 2
make_video "$capture/day1/calibration/calib_cam02.mp4" 2
make_video "$capture/run_cam01.mp4" 1
make_video "$capture/run_cam02.mp4" 1
make_video "$capture/run_cam03.mp4" 1
make_video "$capture/cam01.mp4" 1

run_driven import-folder 240 VORN_IMPORT_FOLDER="$capture"

# The takes and their copied videos are in the project.
project="$HOME/vornia/projects/WalkProject"
for v in walk_cam01 walk_cam02 calib_cam01 calib_cam02; do
    [ -f "$project/videos/$v.mp4" ] || { echo "video $v not copied"; find "$project" -maxdepth 2; exit 1; }
done
for v in run_cam01 run_cam02 run_cam03 cam01; do
    [ ! -e "$project/videos/$v.mp4" ] || { echo "invalid candidate's video $v was copied"; exit 1; }
done
[ -e "$project/takes/walk" ] && [ -e "$project/takes/calib" ] || { echo "no take links"; ls -la "$project/takes"; exit 1; }

bad=""
for log in "$HOME"/vornia/projects/.logs/vorn_desktop_*.log; do
    bad+=$(qml_script_errors "$log")
done
if [ -n "$bad" ]; then
    echo "script errors in the log:"; echo "$bad"; exit 1
fi
echo "project on disk: ok"
