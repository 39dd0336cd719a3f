#!/usr/bin/env bash
# A cloud session as a user has it, in the real application on a virtual X display against the loopback
# cloud program over HTTPS: a cloud project with six videos (made by the preloaded CloudDriver), File >
# Login clicked with xdotool, the sign-in dialog counting down, the stand-in browser signing in, the
# dialog's success, then the uploads list while the videos upload. The log must hold no secret the
# cloud handed out.
# Usage: cloud_session.sh <app> <driver.so> <fakecloud> <browser.sh> [screenshot folder]
set -euo pipefail
source "$(dirname "$0")/../support/qml_log_check.sh"
app="$1"; driver="$2"; fakecloud="$3"; browser="$4"; shots="${5:-}"
work=$(mktemp -d)
trap 'kill "$cloud_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/tls" "$work/marks" "$work/videos"
[ -n "$shots" ] || shots="$work/shots"
mkdir -p "$shots"
unset QT_QPA_PLATFORM

videos=()
for i in 1 2 3 4 5 6; do
    v="$work/videos/walk_cam0$i.mp4"
    ffmpeg -loglevel error -f lavfi -i "testsrc=size=640x360:rate=30" -t 10 -pix_fmt yuv420p "$v"
    videos+=("$v")
done

# Each piece of an upload is held a little, so that the uploads can be seen running.
"$fakecloud" --tls "$work/tls" --upload-pause-ms 150 >"$work/cloud.out" 2>&1 &
cloud_pid=$!
for _ in $(seq 1 100); do grep -q '^base:' "$work/cloud.out" && break; sleep 0.1; done
base=$(sed -n 's/^base: //p' "$work/cloud.out")
ca=$(sed -n 's/^authority: //p' "$work/cloud.out")
[ -n "$base" ] || { cat "$work/cloud.out"; exit 1; }
printf '[cloud]\ntestCloudUrl=%s\ntestCloudAuthority=%s\n' "$base" "$ca" >"$work/settings.ini"

export IS_TEST_API=1 BROWSER="$browser" VORN_FAKE_BROWSER_CA="$ca" VORN_FAKE_BROWSER_DELAY=3
export VORN_FAKE_BROWSER_LOG="$work/browser.log"
export VORN_SMOKE_SCENARIO=cloud-session VORN_SMOKE_REPORT="$work/report" VORN_SMOKE_SHOTS="$shots"
export VORN_DEMO_MARKS="$work/marks" VORN_DEMO_VIDEOS=$(IFS=:; echo "${videos[*]}")
export APP="$app" DRIVER="$driver" WORK="$work" SHOTS="$shots"

rc=0
timeout 240 xvfb-run -a -s "-screen 0 1920x1080x24" bash <<'INNER' || rc=$?
set -euo pipefail
shot() { xwd -root | convert xwd:- "$SHOTS/$1"; }
wait_for() { for _ in $(seq 1 "$2"); do [ -e "$1" ] && return 0; sleep 0.2; done; return 1; }
env LD_PRELOAD="$DRIVER" "$APP" -s "$WORK/settings.ini" >"$WORK/app.out" 2>&1 &
pid=$!
wait_for "$WORK/marks/ready-for-login" 300 || { echo "the project was not made"; kill $pid; exit 1; }
sleep 1
win=$(xdotool search --name "Vorn Pro" | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$win")"
click_at() { # a position in the window, left by the driver
    local xy; xy=$(cat "$WORK/marks/$1"); xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* })) click 1
}
# File > Login, as a user clicks them.
click_at file_xy
wait_for "$WORK/marks/login_xy" 100 || { shot no_menu.png; echo "the File menu did not open"; kill $pid; exit 1; }
sleep 0.5
shot file_menu.png
click_at login_xy
sleep 0.7
shot signin_countdown.png
# The stand-in browser signs in 3 s after the page opened (after the 2 s count-down).
wait_for "$WORK/marks/ok_xy" 150 || { shot no_success.png; echo "no sign-in"; kill $pid; exit 1; }
sleep 0.5
shot signin_success.png
# OK closes the dialog; a click that lands while the window is still busy is clicked again, as a user
# would, until the driver sees the dialog gone and marks the status bar's account button.
for _ in 1 2 3 4 5; do
    click_at ok_xy
    wait_for "$WORK/marks/account_xy" 25 && break
done
# The account button in the status bar, hovered: its tool tip.
wait_for "$WORK/marks/account_xy" 25 || { shot no_account.png; echo "no account button"; kill $pid; exit 1; }
xy=$(cat "$WORK/marks/account_xy"); xdotool mousemove $((X + ${xy% *} - 3)) $((Y + ${xy#* }))
sleep 0.3
xdotool mousemove $((X + ${xy% *})) $((Y + ${xy#* }))
sleep 2.5
shot signed_in.png
xdotool mousemove $((X + 5)) $((Y + 300))
touch "$WORK/marks/go"
wait_for "$WORK/marks/uploading" 300 || { echo "no uploads seen"; shot no_uploads.png; kill $pid; exit 1; }
shot uploads_running_screen.png
rc=0; wait $pid || rc=$?
echo "application exit status: $rc"
[ "$rc" -eq 0 ]
INNER
echo "== report"; cat "$work/report" 2>/dev/null || echo "(no report)"
echo "== browser"; cat "$work/browser.log" 2>/dev/null || echo "(the browser was never opened)"
cp "$work/app.out" "$shots/app.log" 2>/dev/null || true
errors=$(qml_script_errors "$work/app.out")
if [ -n "$errors" ]; then echo "QML script errors:"; echo "$errors"; exit 1; fi
if [ "$rc" -ne 0 ] || ! grep -q '^DONE$' "$work/report" 2>/dev/null || grep -q '^FAIL' "$work/report"; then
    echo "-- application output:"; tail -n 60 "$work/app.out"; exit 1
fi
