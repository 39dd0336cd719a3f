#!/usr/bin/env bash
# Starts the application; without a display it starts a virtual one and says so.
set -euo pipefail
app="$1"; shift || true
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$app" "$@"
fi
echo "run-app: no display found; starting Vornia under Xvfb (virtual screen 1920x1080)."
echo "run-app: it is not visible; take screenshots with: xwd -root -display \$DISPLAY | convert xwd:- shot.png"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
