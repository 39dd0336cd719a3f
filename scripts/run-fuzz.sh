#!/usr/bin/env bash
# Fuzzes the pickle reader: builds the fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build folder of its own, seeds a working corpus with the kept corpus
# (fuzz/corpus) and fresh pickles written by Python with NumPy, and runs for FUZZ_SECONDS (default 1800).
# Crashing inputs land in the build folder's artifacts/; turn each into a test case.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-1800}"
jobs="${FUZZ_JOBS:-2}" # fuzzing processes; the run goes on past crashes and collects them all
work="$root/fuzz/corpus-work"
artifacts="$build/artifacts"

bash "$root/scripts/install-deps.sh" --fuzz

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DVORNIA_BUILD_FUZZ=ON -DVORNIA_BUILD_TESTS=OFF -DVORNIA_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_pickle -j "${FUZZ_BUILD_JOBS:-8}"

mkdir -p "$work" "$artifacts"
cp -n "$root"/fuzz/corpus/* "$work"/ 2>/dev/null || true
/usr/bin/python3 "$root/fuzz/make_seeds.py" "$work"

echo "run-fuzz: fuzzing the pickle reader for ${seconds}s (corpus $work)"
"$build/bin/fuzz_pickle" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2560 \
    -dict="$root/fuzz/pickle.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$work" 2>&1 | tee "$build/fuzz.log" | grep -E '^(#[0-9]+:|INFO: fuzzed|==|SUMMARY|artifact|stat::|Done|CRASH|TIMEOUT|OOM)'
status=${PIPESTATUS[0]}
crashes=$(find "$artifacts" -type f | wc -l)
echo "run-fuzz: exit status $status, $crashes crashing inputs in $artifacts (full log: $build/fuzz.log)"
exit "$status"
