#!/usr/bin/env bash
# Starts the application; without a display it starts a virtual one and says which.
set -euo pipefail
app="$1"; shift || true
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app" "$@"
fi
command -v Xvfb >/dev/null || { echo "run-app: no display found and Xvfb is not installed (make deps)" >&2; exit 1; }
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# The server picks a free display number itself and writes it to the pipe once it accepts clients. It
# runs in a session of its own, so that a Ctrl-C in the terminal reaches the application, not the
# display under it.
mkfifo "$work/display"
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
read -r number <"$work/display" || true
if [ -z "$number" ]; then
    echo "run-app: the virtual display did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
echo "run-app: no display found; starting Vornia on a virtual X display (Xvfb) at DISPLAY=$DISPLAY, 1920x1080."
echo "run-app: it is not visible; take screenshots with: xwd -root -display $DISPLAY | convert xwd:- shot.png"
# A termination request reaches the application (which closes its window as a user would), then the
# virtual display goes.
"$app" "$@" &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null || true' TERM INT HUP
rc=0
wait "$app_pid" || rc=$?
# After a signal, wait for the application itself to end.
while kill -0 "$app_pid" 2>/dev/null; do wait "$app_pid" || rc=$?; done
exit "$rc"
