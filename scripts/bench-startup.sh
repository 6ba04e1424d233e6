#!/usr/bin/env bash
# Builds a release build and measures the client's start-up against a bare Qt Quick
# Controls window (and, as a figure beside it, the same window with the gate's logo), under
# the virtual display with OpenGL; then, with a token stored beforehand, the start to the
# signed-in home against the local platform server.
# Argument: number of rounds (default 10). LUMENO_BUILD_DIR: the build to use (default
# build-release, built here as a release build); LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  LUMENO_BUILD_DIR="$build" LUMENO_BUILD_TYPE=Release LUMENO_BUILD_TESTS=OFF "$here/scripts/build.sh"
fi
# The home shows the courses' pictures.
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null
probe="$build/bench/store_probe"
[ -x "$probe" ] || probe="$build/tests/store_probe"
exec "$here/scripts/with-test-session.sh" python3 "$here/bench/startup.py" \
  "$build/src/lumeno-desktop" "$build/bench/bare_window" "${1:-10}" --bare-picture \
  --server "$build/server/lumeno-server" --server-config "$here/config/lumeno.json" --server-media "$build/media" \
  --store-probe "$probe"
