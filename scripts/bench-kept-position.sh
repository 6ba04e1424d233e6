#!/usr/bin/env bash
# Measures opening a course at a kept lesson position (the lesson goes on at 37 s) against
# the same lesson opened at 0:00, from the content answer's arrival to the first frame with
# the lesson's picture, against the local platform server. Runs under the virtual display
# with Mesa's OpenGL, every run a fresh process with an empty home; prints the medians and a
# summary.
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
  cmake --build "$build" --parallel --target lumeno_server bench_kept_position
fi
# Lessons of two minutes at least, so that 40 s is well before a lesson's last seconds.
LUMENO_BUILD_DIR="$build" LUMENO_MEDIA_MIN_SECONDS=120 "$here/scripts/prepare-media.sh" "$build/media-kept" >/dev/null

exec "$here/scripts/with-test-session.sh" python3 "$here/bench/kept_position.py" \
  "$build/bench/bench_kept_position" "$build/server/lumeno-server" "$here/config/lumeno.json" \
  "$build/media-kept" "$rounds"
