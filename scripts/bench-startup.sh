#!/usr/bin/env bash
# Builds a release build and measures the client's start-up against a bare Qt Quick
# Controls window, under the virtual display with OpenGL. Argument: number of rounds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
build="$here/build-release"
LUMENO_BUILD_DIR="$build" LUMENO_BUILD_TYPE=Release LUMENO_BUILD_TESTS=OFF "$here/scripts/build.sh"
exec "$here/scripts/with-test-session.sh" python3 "$here/bench/startup.py" \
  "$build/src/lumeno-desktop" "$build/bench/bare_window" "${1:-10}"
