#!/usr/bin/env bash
# A cloud session as a user has it, in the real application on a virtual X display against the loopback
# cloud program over HTTPS: a cloud project with six videos (made by the preloaded CloudDriver), File >
# Login clicked with xdotool, the sign-in dialog counting down, the stand-in browser signing in, the
# dialog's success, then the uploads list while the videos upload. The log must hold no secret the
# cloud handed out.
# Usage: cloud_session.sh <app> <driver.so> <fakecloud> <browser.sh> [screenshot folder]
source "$(dirname "$0")/cloud_common.sh"
app="$1"; driver="$2"; fakecloud="$3"; browser="$4"
cloud_work "${5:-}"
cloud_videos 10 walk_cam01 walk_cam02 walk_cam03 walk_cam04 walk_cam05 walk_cam06
# Each piece of an upload is held a little, so that the uploads can be seen running.
cloud_start "$fakecloud" "" --upload-pause-ms 150
cloud_app_env cloud-session "$browser" 3

rc=0
timeout 240 xvfb-run -a -s "-screen 0 1920x1080x24" bash <<'INNER' || rc=$?
source "$CLOUD_COMMON"
app_start ready-for-login "the project was not made"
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
cloud_report
echo "== browser"; cat "$work/browser.log" 2>/dev/null || echo "(the browser was never opened)"
cloud_verdict "$rc" 60
