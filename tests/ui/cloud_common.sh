# Sourced by the cloud window tests, which run the real application against the loopback cloud program
# on a virtual X display: strict mode, the log and report checks, and the steps every such test takes.
# The inner shell that runs on the virtual display sources this file again, for shot, wait_for and
# app_start.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/qml_log_check.sh"
CLOUD_COMMON="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

# cloud_work [shots folder]: a private work folder ($work, removed at the end unless VORN_KEEP_WORK is
# set, the cloud program stopped) with an empty home folder, so that the run neither sees nor changes
# the user's settings; $shots is the given folder or one in $work.
cloud_work() {
    work=$(mktemp -d)
    cloud_pid=
    trap '[ -n "$cloud_pid" ] && kill "$cloud_pid" 2>/dev/null; [ -n "${VORN_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/tls" "$work/marks" "$work/videos"
    shots="${1:-$work/shots}"
    mkdir -p "$shots"
    unset QT_QPA_PLATFORM
}

# cloud_videos <seconds> <name>...: test pattern videos $work/videos/<name>.mp4, in $videos.
cloud_videos() {
    local seconds="$1" name v
    shift
    videos=()
    for name in "$@"; do
        v="$work/videos/$name.mp4"
        ffmpeg -loglevel error -f lavfi -i "testsrc=size=640x360:rate=30" -t "$seconds" -pix_fmt yuv420p "$v"
        videos+=("$v")
    done
}

# cloud_start <cloud program> <more [cloud] settings lines> [its options]: the loopback cloud program
# ($cloud_pid) on HTTPS, and $work/settings.ini pointing the application at it ($ca: its authority).
cloud_start() {
    local program="$1" more="$2" base
    shift 2
    "$program" --tls "$work/tls" "$@" >"$work/cloud.out" 2>&1 &
    cloud_pid=$!
    for _ in $(seq 1 100); do grep -q '^base:' "$work/cloud.out" && break; sleep 0.1; done
    base=$(sed -n 's/^base: //p' "$work/cloud.out")
    ca=$(sed -n 's/^authority: //p' "$work/cloud.out")
    [ -n "$base" ] || { cat "$work/cloud.out"; exit 1; }
    printf '[cloud]\ntestCloudUrl=%s\ntestCloudAuthority=%s\n%s' "$base" "$ca" "$more" >"$work/settings.ini"
}

# cloud_app_env <scenario> <browser> <seconds the browser takes>: what the application, the stand-in
# browser, the driver and the inner shell read ($app, $driver, $videos set).
cloud_app_env() {
    export IS_TEST_API=1 BROWSER="$2" VORN_FAKE_BROWSER_CA="$ca" VORN_FAKE_BROWSER_DELAY="$3"
    export VORN_FAKE_BROWSER_LOG="$work/browser.log"
    export VORN_SMOKE_SCENARIO="$1" VORN_SMOKE_REPORT="$work/report" VORN_SMOKE_SHOTS="$shots"
    export VORN_DEMO_MARKS="$work/marks" VORN_DEMO_VIDEOS=$(IFS=:; echo "${videos[*]}")
    export APP="$app" DRIVER="$driver" WORK="$work" SHOTS="$shots" CLOUD_COMMON
}

# --- on the virtual display ----------------------------------------------------------------------------

shot() { xwd -root | convert xwd:- "$SHOTS/$1"; }
wait_for() { for _ in $(seq 1 "$2"); do [ -e "$1" ] && return 0; sleep 0.2; done; return 1; }

# app_start <mark> <message> [screenshot]: the application started with the driver ($pid), given up with
# the message (and the screenshot) unless the driver leaves the mark; then its window's place ($X, $Y).
app_start() {
    env LD_PRELOAD="$DRIVER" "$APP" -s "$WORK/settings.ini" >"$WORK/app.out" 2>&1 &
    pid=$!
    if ! wait_for "$WORK/marks/$1" 300; then
        [ -z "${3:-}" ] || shot "$3"
        echo "$2"
        kill $pid
        exit 1
    fi
    sleep 1
    win=$(xdotool search --name "Vorn Pro" | head -1)
    xdotool windowactivate --sync "$win" 2>/dev/null || true
    eval "$(xdotool getwindowgeometry --shell "$win")"
}

# --- after the run -------------------------------------------------------------------------------------

# cloud_report: the driver's report shown, the application's log kept with the screenshots; fails on a
# QML script error in the log.
cloud_report() {
    echo "== report"; cat "$work/report" 2>/dev/null || echo "(no report)"
    cp "$work/app.out" "$shots/app.log" 2>/dev/null || true
    local errors
    errors=$(qml_script_errors "$work/app.out")
    if [ -n "$errors" ]; then echo "QML script errors:"; echo "$errors"; exit 1; fi
}

# cloud_verdict <status> <lines of output>: fails, with the end of the application's output, unless
# the application ended cleanly and the report passed.
cloud_verdict() {
    if [ "$1" -ne 0 ] || ! report_passed "$work/report"; then
        echo "-- application output:"; tail -n "$2" "$work/app.out"; exit 1
    fi
}
