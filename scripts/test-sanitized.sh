#!/usr/bin/env bash
# Builds the lesson player's tests and the JSON parsing suite's with AddressSanitizer in a
# build directory of their own (only the targets they need) and runs them in a private
# desktop session: a player torn down while it loads or measures, or a decoder reading past
# a malformed answer, can only show a fault there, by a report, not by luck.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_SANITIZED_BUILD_DIR:-$here/build-asan}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMENO_SANITIZE=address \
  -DLUMENO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel --target tst_player tst_json_suite
# Leaks are not what this run looks for: Qt, Mesa and fontconfig keep caches to the end.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
"$here/scripts/with-test-session.sh" \
  ctest --test-dir "$build" --output-on-failure --timeout 900 -R '^(tst_player|tst_json_suite)$'
