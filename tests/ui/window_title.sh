#!/usr/bin/env bash
# Starts the real application on a virtual X display, as a new user would, and checks that its window
# appears with the product title; then closes it and expects a clean exit.
source "$(dirname "$0")/../support/window_test.sh"
app="$1"
expected="$2"
shot="${3:-}"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -s "$app" "$expected" "$shot" <<'INNER'
set -euo pipefail
app="$1"; expected="$2"; shot="$3"
"$app" >"$TMPDIR/app.log" 2>&1 &
pid=$!
found=""
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -F -q "\"$expected\""; then found=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$found" ]; then
    echo "no window titled '$expected'"; xwininfo -root -tree || true; cat "$TMPDIR/app.log"; kill "$pid" 2>/dev/null || true
    exit 1
fi
echo "window found: $expected"
if [ -n "$shot" ]; then sleep 1; xwd -root | convert xwd:- "$shot"; fi
kill -TERM "$pid"
rc=0; wait "$pid" || rc=$?
echo "exit status: $rc"
[ "$rc" -eq 0 ]
INNER
