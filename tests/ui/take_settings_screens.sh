#!/usr/bin/env bash
# The take settings as a new user meets them, in the real application with the stand-in engine on a
# virtual X display: the demonstration project (made by vornia-demo-setup in an empty home folder), the
# settings of the calibration and action takes, a new actor profile measured by processing, its box drawn
# in two camera views (tests/ui/TakeSettingsDriver.cpp). The second start, on a screen of the window's
# minimum size (1280x720), finds every value again. Then the take files on disk.
# Usage: take_settings_screens.sh <app> <driver.so> <demo-setup> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"
driver="$2"
setup="$3"
# Screenshots go to the fourth argument, or to VORN_TAKE_SETTINGS_SHOTS when the suite runs the script.
shots="${4:-${VORN_TAKE_SETTINGS_SHOTS:-}}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/tmp"
unset QT_QPA_PLATFORM
root="$work/install-root"
bash "$here/tools/standin-engine/install.sh" "$root" >/dev/null
export VORN_INSTALL_ROOT="$root"
"$setup" "$work/footage" >"$work/setup.out" 2>&1 || { cat "$work/setup.out"; exit 1; }

run_scenario() {
    local scenario="$1" screen="$2"
    local report="$work/$scenario.report"
    local rc=0
    VORN_SMOKE_SCENARIO="$scenario" VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
        timeout 700 xvfb-run -a -s "-screen 0 ${screen}x24" env TMPDIR="$work/tmp" LD_PRELOAD="$driver" "$app" \
        >"$work/$scenario.out" 2>&1 || rc=$?
    echo "== $scenario (exit status $rc)"
    cat "$report" 2>/dev/null || echo "(no report)"
    if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
        echo "-- application output:"; tail -n 80 "$work/$scenario.out"
        exit 1
    fi
}

run_scenario settings 1920x1080
run_scenario reopen 1280x720

# What the files hold.
takes="$HOME/vornia/projects/Demo/takes"
/usr/bin/python3 - "$takes" <<'PY'
import json, sys, os
takes = sys.argv[1]
def settings(name, key):
    with open(os.path.join(takes, name, ".meta.json")) as f:
        return json.load(f)[key]
c = settings("calibration", "settingsExtrinsic")
assert (c["firstClapStartTimeSeconds"], c["lastClapEndTimeSeconds"], c["actionEndTimeSeconds"]) == (1, 3, 4), c
assert abs(c["humanSubjectHeight"] - 1.82) < 1e-9, c
w = settings("walk", "settingsAction")
assert w["actionTakeMode"] == "ActorProfile" and w["linkedActorProfileId"] != "", w
j = settings("jump", "settingsAction")
assert j["actionTakeMode"] == "ZorozUseActorProfile" and j["numActors"] == 2, j
(track,) = j["tracksConfigs"].values()
assert track["actorProfileId"] == w["linkedActorProfileId"], track
boxes = track["camBBoxes"]
assert boxes["cam01"]["bbox"][2] > 0 and boxes["cam02"]["bbox"][2] < 0, boxes
print("take files hold the settings")
PY
bad=""
for log in "$HOME"/vornia/projects/.logs/vorn_desktop_2*.log; do
    bad+=$(qml_script_errors "$log")
done
if [ -n "$bad" ]; then
    echo "QML errors in the log:"; echo "$bad"; exit 1
fi
echo "take settings screens passed"
