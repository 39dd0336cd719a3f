#!/usr/bin/env bash
# Starts the real application on a virtual X display with an empty home folder, waits until the main
# window is up after the splash, closes it and checks that the start left no QML warning in the log.
source "$(dirname "$0")/../support/window_test.sh"
app="$1"
expected="$2"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -s "$app" "$expected" <<'INNER'
set -euo pipefail
app="$1"; expected="$2"
"$app" >"$TMPDIR/app.out" 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 150); do
    # The main window is mapped only once the splash has ended.
    if xwininfo -root -tree 2>/dev/null | grep -F "\"$expected\"" | grep -v -q "1x1+"; then shown=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$shown" ] || { echo "main window '$expected' never appeared"; cat "$TMPDIR/app.out"; kill "$pid" 2>/dev/null || true; exit 1; }
sleep 1 # the start sequence's own timers
kill -TERM "$pid"
rc=0; wait "$pid" || rc=$?
[ "$rc" -eq 0 ] || { echo "exit status $rc"; cat "$TMPDIR/app.out"; exit 1; }
INNER

log=$(ls "$HOME"/vornia/projects/.logs/vorn_desktop_*.log)
# Qt and QML messages arrive at WARNING and above; an INFO line may name a qrc: file on its own.
bad=$(grep -E " - (WARNING|ERROR|CRITICAL) - " "$log" | grep -E "qrc:/|TypeError|ReferenceError|is not a function|is not defined|Cannot assign|Binding loop|QML" || true)
if [ -n "$bad" ]; then
    echo "QML warnings in the start log:"; echo "$bad"; exit 1
fi
# A script error fails the start at any level (a reference to a name that does not exist included).
bad=$(qml_script_errors "$log")
if [ -n "$bad" ]; then
    echo "QML script errors in the start log:"; echo "$bad"; exit 1
fi
echo "start log clean: $(wc -l <"$log") lines"
