# Sourced first by the window tests, which start the real application on a virtual X display: strict
# mode, the QML script error check, and a private work folder with an empty home folder (removed at the
# end unless VORN_KEEP_WORK is set), so that the run neither sees nor changes the user's settings.
# Sets `work`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/qml_log_check.sh"
work=$(mktemp -d)
trap '[ -n "${VORN_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
unset QT_QPA_PLATFORM

# run_driven <scenario> <time limit in s> [NAME=value ...]: runs "$app" on its own virtual display with
# the window driver "$driver" preloaded (only into the application, not the X server or the wrapper),
# the scenario's report in $work/<scenario>.report and screenshots in "$shots" (may be empty). The
# extra variables go to the driver. Prints the report; fails, with the end of the application's output,
# unless the application ended cleanly and the report ends in DONE without a FAIL line.
run_driven() {
    local scenario="$1" limit="$2"
    shift 2
    local report="$work/$scenario.report"
    local rc=0
    env VORN_SMOKE_SCENARIO="$scenario" VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="${shots:-}" "$@" \
        timeout "$limit" xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$driver" "$app" \
        >"$work/$scenario.out" 2>&1 || rc=$?
    echo "== $scenario (exit status $rc)"
    cat "$report" 2>/dev/null || echo "(no report)"
    if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
        echo "-- application output:"; tail -n 80 "$work/$scenario.out"
        exit 1
    fi
}
