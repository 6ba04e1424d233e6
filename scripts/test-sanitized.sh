#!/usr/bin/env bash
# Builds the client with AddressSanitizer and UndefinedBehaviorSanitizer in a build directory
# of its own (only the targets the run needs) and runs, in a private desktop session, the
# tests that drive the real shell against the local platform server: the sign-in, home,
# catalogue, course and blog screens, the fault matrix, the real client's start-up; and the
# REST client's tests (every wait between attempts), the lesson player's and the JSON parsing
# suite's. A player torn down while it loads, a
# decoder reading past a malformed answer, or undefined behaviour anywhere on those roads
# can only show there, by a report, not by luck: the first report of either sanitizer ends
# the test that met it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_SANITIZED_BUILD_DIR:-$here/build-asan}"
tests=(tst_rest tst_player tst_json_suite tst_auth_screens tst_home_screens tst_catalogue_screens
  tst_course_screen tst_blog_screens tst_fault_matrix tst_real_client)
# tst_real_client runs the client itself, with the settings probe, against the server.
targets=(tst_rest tst_player tst_json_suite tst_auth_screens tst_home_screens tst_catalogue_screens
  tst_course_screen tst_blog_screens tst_fault_matrix lumeno lumeno_server store_probe)
# UBSan stops at its first report, in the build (no recovery code) as at run time.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMENO_SANITIZE="address;undefined" \
  -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" \
  -DLUMENO_BUILD_TESTS=ON -DLUMENO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel --target "${targets[@]}"
# Leaks are not what this run looks for: Qt, Mesa and fontconfig keep caches to the end.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# Reports from inside the libraries the client loads (not the project's code) are named,
# each with its reason, in the suppressions file.
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$here/scripts/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
"$here/scripts/with-test-session.sh" \
  ctest --test-dir "$build" --output-on-failure --timeout 900 -R "$pattern"
