#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for SECONDS (default 600) from its corpus under fuzz/corpus.
# New inputs go to build-fuzz/corpus/<target>; a crash leaves its input in
# build-fuzz/crashes and fails the run (copy it into fuzz/corpus/<target> once fixed, so it
# stays fixed).
#
#   scripts/fuzz.sh [SECONDS]    fuzz each target for SECONDS
#   scripts/fuzz.sh --replay     run each target once over its committed corpus (seconds)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
mode="${1:-600}"

"$here/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMENO_FUZZ=ON -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=OFF \
  -DLUMENO_SANITIZE="address;undefined;fuzzer-no-link" -DLUMENO_NO_SANITIZE=function >/dev/null
cmake --build "$build" --parallel --target fuzz_targets

# Leaks are not looked for: Qt keeps caches to the end. Undefined behaviour stops the run.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
mkdir -p "$build/crashes"
status=0
for target in fuzz_answers fuzz_html fuzz_deeplink fuzz_channel_line fuzz_config; do
  seeds="$here/fuzz/corpus/${target#fuzz_}"
  program="$build/fuzz/$target"
  if [ "$mode" = "--replay" ]; then
    # Every committed input once.
    if ! "$program" -runs=0 "$seeds" >"$build/$target.log" 2>&1; then
      echo "$target: an input of the corpus fails"; tail -n 40 "$build/$target.log"; status=1
    else
      echo "$target: $(ls "$seeds" | wc -l) inputs replayed"
    fi
    continue
  fi
  corpus="$build/corpus/${target#fuzz_}"
  mkdir -p "$corpus"
  if ! "$program" -max_total_time="$mode" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$corpus" "$seeds" >"$build/$target.log" 2>&1; then
    echo "$target: FAILED"; tail -n 40 "$build/$target.log"; status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo "?")
  echo "$target: $runs executions in $mode s, corpus $(ls "$corpus" | wc -l) inputs"
done
exit $status
