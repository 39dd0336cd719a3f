#!/usr/bin/env bash
# Runs the whole suite of a sanitizer build tree (the current folder) with the sanitizers' options set:
# every finding stops the process that made it and fails its test; leaks of the system libraries at
# exit are suppressed (lsan.supp, ubsan.supp beside this script).
# Usage: run-suite.sh <folder of this script> [ctest arguments ...]
set -euo pipefail
here="$1"; shift
jobs="${JOBS:-$(bash "$here/../../scripts/jobs.sh")}"
# The window tests preload their driver ahead of the program, so the sanitizer runtime is not the first
# library; that is fine as long as the driver is built with the same runtime.
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:allocator_may_return_null=1:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$here/ubsan.supp:print_stacktrace=1:halt_on_error=1"
# Child processes (the command-line tool, the decoder, the engine stand-in) inherit these options.
# The window tests take the machine's virtual display one at a time.
rc=0
ctest --output-on-failure -j "$jobs" --timeout 2400 -LE '^ui$' "$@" || rc=$?
flock /tmp/vornia-xvfb.lock ctest --output-on-failure --timeout 2400 -L '^ui$' "$@" || rc=$?
exit "$rc"
