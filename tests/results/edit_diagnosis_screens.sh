#!/usr/bin/env bash
# The edit session indicators and the diagnosis export in the real application on a virtual X display,
# driven by the preloaded driver (EditDiagnosisDriver.cpp) over a project with processed action takes
# (results_demo_project) and the editor stand-in. The file browser the export opens is a stand-in that
# notes the folder it was asked to show.
# Usage: edit_diagnosis_screens.sh <app> <driver.so> <demo project maker> <editor> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"
driver="$2"
maker="$3"
editor="$4"
shots="${5:-}"
work=$(mktemp -d)
trap '[ -n "${VORN_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR" "$work/out" "$work/bin"
# Edit is offered to a user only while local processing is available: the stand-in engine is installed.
bash "$(dirname "$0")/../../tools/standin-engine/install.sh" "$work/install-root" >/dev/null
export VORN_INSTALL_ROOT="$work/install-root"
QT_QPA_PLATFORM=offscreen "$maker" >"$work/maker.out" 2>&1 || { cat "$work/maker.out"; exit 1; }
unset QT_QPA_PLATFORM
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >>"$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"

report="$work/edit.report"
rc=0
PATH="$work/bin:$PATH" VORN_SMOKE_SCENARIO=edit-diagnosis VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
    VORN_DIAGNOSIS_FOLDER="$HOME/vornia/diagnostics" VORN_EDITOR_EXEC="$editor" \
    VORN_STANDIN_EDITOR_LOAD_MS=3000 VORN_STANDIN_EDITOR_HOLD_MS=3000 \
    timeout 240 xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$driver" "$app" \
    >"$work/app.out" 2>&1 || rc=$?
echo "== edit-diagnosis (exit status $rc)"
cat "$report" 2>/dev/null || echo "(no report)"
if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
    echo "-- application output:"; tail -n 80 "$work/app.out"
    exit 1
fi

run="$HOME/vornia/projects/EditDemo/takes/.take_2/.runs_local/run_20260101120001"
[ -f "$run/pose2d_track_edited/cam01.json" ] || { echo "the editor wrote no edited tracks"; find "$run"; exit 1; }
archive=$(ls "$HOME"/vornia/diagnostics/vornia_diagnosis_project_EditDemo_*.dat)
/usr/bin/python3 - "$archive" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
assert "diagnostic_info.bin" in names and any(n.startswith(".logs/vorn_desktop_") for n in names), names
assert any(n.endswith("run_20260101120001/pose2d_track_edited/cam01.json") for n in names), names
print("archive: ok")
PY
grep -qx "file://$HOME/vornia/diagnostics" "$work/opened.txt" || { echo "the folder was not shown:"; cat "$work/opened.txt" 2>/dev/null; exit 1; }
log=$(cat "$HOME"/vornia/projects/.logs/vorn_desktop_*.log)
bad=$(qml_script_errors <<<"$log")
if [ -n "$bad" ]; then
    echo "script errors in the log:"; echo "$bad"; exit 1
fi
echo "edit and diagnosis screens: ok"
