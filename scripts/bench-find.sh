#!/usr/bin/env bash
# Measures the course screen's lesson search against the local platform server: each key of
# a query typed over a course of 1,000 lessons, from the key to the first frame that shows
# what it found, against a plain Qt Quick field and ListView filtered by the same words, at
# 950x750 and 1920x1080; and the latest such frame with the lesson playing. Runs under the
# virtual display with Mesa's OpenGL, every run a fresh process with an empty home; prints
# the medians and a summary.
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
  cmake --build "$build" --parallel --target lumeno_server bench_find
fi
# The courses' lessons and pictures.
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null

exec "$here/scripts/with-test-session.sh" python3 "$here/bench/find.py" \
  "$build/bench/bench_find" "$build/server/lumeno-server" "$here/config/lumeno.json" \
  "$build/media" "$rounds"
