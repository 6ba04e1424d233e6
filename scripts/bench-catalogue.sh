#!/usr/bin/env bash
# Measures the public catalogue's arrival while the sign-in gate's animation plays: the
# user-interface thread's worst stall from the first frame until six lists of 1,000
# records (about 5 MB each, from the local platform server) are filled, against the same
# client without the catalogue over a window of the same length; then the signed-in home's
# peak memory against a bare Qt Quick Controls window. Runs under the virtual display with
# Mesa's OpenGL, every run a fresh process with an empty home.
#
# Argument: number of rounds (default 5). LUMENO_BUILD_DIR: the build to use (default
# build-release, built here as a release build); LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
rounds="${1:-5}"

if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Release}" \
    -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --parallel --target lumeno_server bench_catalogue bare_window
fi
# The signed-in home shows the courses' pictures.
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null

exec "$here/scripts/with-test-session.sh" python3 "$here/bench/catalogue.py" \
  "$build/bench/bench_catalogue" "$build/bench/bare_window" "$build/server/lumeno-server" \
  "$here/config/lumeno.json" "$build/media" "$rounds"
