#!/usr/bin/env bash
# Runs every benchmark binary of the build; each reports its figure against a reference of the same run.
set -euo pipefail
build="${1:-build}"
shopt -s nullglob
found=0
for b in "$build"/bin/bench_*; do
    [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b"
done
[ "$found" = 1 ] || echo "run-bench: no benchmarks built"
