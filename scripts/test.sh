#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in a private desktop session.
# Extra arguments go to ctest (for example: -R store).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"
# Compiler warnings in the project's own code fail the build here.
LUMENO_WERROR=ON "$here/scripts/build.sh"
status=0
"$here/scripts/with-test-session.sh" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 "$@" || status=$?
# The whole run (no filter) also checks the C++ formatting and every QML file with qmllint,
# runs the tests that drive the real shell against the local server, the REST client's and
# the lesson player's under AddressSanitizer and UndefinedBehaviorSanitizer, replays the
# fuzz targets' corpora (every committed input once), so a fixed crash stays fixed, runs every
# benchmark script for one short round on the tested build (that each starts and prints its
# table), and builds, installs, starts and removes the Debian package.
if [ "$#" -eq 0 ]; then
  "$here/scripts/check-format.sh" || status=$?
  "$here/scripts/check-qml.sh" || status=$?
  "$here/scripts/test-sanitized.sh" || status=$?
  "$here/scripts/fuzz.sh" --replay || status=$?
  LUMENO_BUILD_DIR="$build" "$here/scripts/bench-smoke.sh" || status=$?
  "$here/scripts/test-package.sh" || status=$?
fi
if [ "$status" -ne 0 ]; then
  # The failed checks once more, last, where a shortened log still shows them.
  log="$build/Testing/Temporary/LastTest.log"
  if [ -f "$log" ]; then
    echo
    echo "Failed checks:"
    grep -a -A3 -E '^(FAIL!|XPASS|QFATAL)' "$log" | grep -a -v '^--$' | cut -c1-300 || true
  fi
fi
exit "$status"
