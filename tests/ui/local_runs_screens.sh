#!/usr/bin/env bash
# Local processing as a user meets it, in the real application with the stand-in engine on a virtual X
# display: the demonstration project (made by vornia-demo-setup in an empty home folder), "Process all
# Takes" (calibration first, its set active, the actions after it), an abort, an injected engine failure,
# a quit during a run, and the next start showing that run "Aborted", where a take's tracks are edited and
# the take updated with them. Then the results on disk.
# Usage: local_runs_screens.sh <app> <driver.so> <demo-setup> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"
driver="$2"
setup="$3"
shots="${4:-}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap '[ -n "${VORN_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"
unset QT_QPA_PLATFORM
root="$work/install-root"
bash "$here/tools/standin-engine/install.sh" "$root" >/dev/null
# The engine's Python puts the failure the driver asks for into the engine's environment.
flag="$work/engine-fail"
rm "$root/python/bin/python3"
cat >"$root/python/bin/python3" <<SH
#!/bin/sh
[ -f "$flag" ] && export VORN_STANDIN_ENGINE_FAIL_AT="\$(cat "$flag")"
exec /usr/bin/python3 "\$@"
SH
chmod +x "$root/python/bin/python3"
export VORN_INSTALL_ROOT="$root" VORN_LOCAL_FAIL_FLAG="$flag"
# The editor stand-in loads for a moment, stays open a moment, writes its edited tracks and ends.
export VORN_EDITOR_EXEC="$root/bin/vorn-editor" VORN_STANDIN_EDITOR_LOAD_MS=2000 VORN_STANDIN_EDITOR_HOLD_MS=2000
"$setup" "$work/footage" >"$work/setup.out" 2>&1 || { cat "$work/setup.out"; exit 1; }

run_scenario() {
    local scenario="$1"
    local report="$work/$scenario.report"
    local rc=0
    VORN_SMOKE_SCENARIO="$scenario" VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
        timeout 600 xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$driver" "$app" \
        >"$work/$scenario.out" 2>&1 || rc=$?
    echo "== $scenario (exit status $rc)"
    cat "$report" 2>/dev/null || echo "(no report)"
    if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
        echo "-- application output:"; tail -n 80 "$work/$scenario.out"
        exit 1
    fi
}

run_scenario process
run_scenario reopen

takes="$HOME/vornia/projects/Demo/takes"
for f in "$takes/walk/run/main_vornia.glb" "$takes/walk/run/visualization/cam01_viz.avi"; do
    [ -s "$f" ] || { echo "missing result $f"; find "$takes/walk/run" -maxdepth 2; exit 1; }
done
# The update used the tracks the editor wrote (the run's clean-up keeps the tracks, not the editor's
# folder): the engine marks the tracks it took from the editor.
walk_run=$(ls -d "$takes"/walk/.runs_local/run_* 2>/dev/null | tail -1)
[ -n "$walk_run" ] || { echo "no run of walk"; find "$takes" -maxdepth 3; exit 1; }
/usr/bin/python3 - "$walk_run" <<'PY' || exit 1
import json, sys
tracks = json.load(open(sys.argv[1] + "/pose2d_track/cam01.json"))
assert tracks.get("edited"), "the engine did not take the edited tracks"
print("the update used the edited tracks")
PY
bad=""
for log in "$HOME"/vornia/projects/.logs/vorn_desktop_*.log; do
    bad+=$(qml_script_errors "$log")
done
if [ -n "$bad" ]; then
    echo "QML errors in the log:"; echo "$bad"; exit 1
fi
echo "local runs screens passed"
