#!/usr/bin/env bash
# Synchronised playback as a new user meets it: the real application on a virtual X display with an
# empty home folder, driven by the preloaded driver (PlaybackDriver.cpp): a four-camera take is imported
# and loaded, played, paused, seeked and stepped. Then the decoder's log and the application's are checked.
# Usage: playback_screens.sh <app> <driver.so> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"
driver="$2"
shots="${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
unset QT_QPA_PLATFORM

capture="$work/capture"
mkdir -p "$capture"
# Four cameras of one take, 6 s at 30 fps, each showing its running frame counter.
for cam in 01 02 03 04; do
    ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc=size=1920x1080:rate=30" -t 6 \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -y "$capture/dance_cam$cam.mp4"
done

report="$work/playback.report"
rc=0
VORN_SMOKE_SCENARIO=playback VORN_SMOKE_REPORT="$report" VORN_SMOKE_SHOTS="$shots" \
    VORN_IMPORT_FOLDER="$capture" \
    timeout 300 xvfb-run -a -s "-screen 0 1920x1080x24" env LD_PRELOAD="$driver" "$app" \
    >"$work/app.out" 2>&1 || rc=$?
echo "== playback (exit status $rc)"
cat "$report" 2>/dev/null || echo "(no report)"
if [ "$rc" -ne 0 ] || ! report_passed "$report"; then
    echo "-- application output:"; tail -n 80 "$work/app.out"
    echo "-- decoder log:"; tail -n 30 "$HOME"/vornia/projects/.logs/vorn_desktop_decode_*.log || true
    exit 1
fi

logs="$HOME/vornia/projects/.logs"
ls "$logs"/vorn_desktop_decode_*.log >/dev/null || { echo "no decoder log in $logs"; ls -la "$logs"; exit 1; }
grep -q "Seeked to position" "$logs"/vorn_desktop_decode_*.log || { echo "the decoder logged no seek"; exit 1; }
bad=""
for log in "$logs"/vorn_desktop_2*.log; do
    bad+=$(qml_script_errors "$log")
done
if [ -n "$bad" ]; then
    echo "QML errors in the log:"; echo "$bad"; exit 1
fi
grep -h -q "Stopped the decoding service of McSyncMediaPlayer" "$logs"/vorn_desktop_2*.log \
    || { echo "the player's shutdown did not finish"; exit 1; }
echo "playback screens passed"
