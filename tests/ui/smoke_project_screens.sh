#!/usr/bin/env bash
# The project screens as a new user meets them: the real application on a virtual X display with an
# empty home folder, driven through its QML objects by the preloaded driver (SmokeDriver.cpp).
#   first start:  splash, new-project dialog, two projects created (typed name, camera model warning,
#                 driver warning), recent projects menu, closing dialog, exit status 0;
#   second start: launch dialog with both projects, a recent project opened, closing, exit status 0.
# Then the project folders, their project files and the log are checked.
# Usage: smoke_project_screens.sh <app> <driver.so> [screenshot folder]
source "$(dirname "$0")/../support/window_test.sh"
app="$1"
driver="$2"
shots="${3:-}"

run_driven first-start 150
run_driven second-start 150

projects="$HOME/vornia/projects"
for name in SmokeProject Second_Take-2; do
    [ -d "$projects/$name" ] || { echo "no project folder $projects/$name"; ls -la "$projects"; exit 1; }
    meta="$projects/$name/.meta/meta.json"
    [ -f "$meta" ] || { echo "no project file $meta"; find "$projects/$name"; exit 1; }
done
/usr/bin/python3 - "$projects" <<'PY'
import json, sys
root = sys.argv[1]
for name, cams in (("SmokeProject", 3), ("Second_Take-2", 2)):
    d = json.load(open(f"{root}/{name}/.meta/meta.json"))
    assert d["projectName"] == name and d["projectId"] == name, d
    assert int(d["cameraNumber"]) == cams, d
    assert d["runMode"] == "Local", d
    assert d["cameraType"], d
print("project files: ok")
PY

# Qt's and QML's warnings are forwarded into the log: none may be a script error.
bad=""
for log in "$HOME"/vornia/projects/.logs/vorn_desktop_*.log; do
    bad+=$(qml_script_errors "$log")
done
if [ -n "$bad" ]; then
    echo "QML errors in the log:"; echo "$bad"; exit 1
fi
grep -h -q "Shutting down finished" "$HOME"/vornia/projects/.logs/vorn_desktop_*.log \
    || { echo "the orderly shutdown did not finish"; exit 1; }
echo "smoke test passed"
