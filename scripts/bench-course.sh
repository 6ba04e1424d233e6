#!/usr/bin/env bash
# Measures the course content screen against the local platform server: opening a course of
# 1,000 lessons (from the answer's arrival to the first frame with the side column filled)
# against a plain Qt Quick ListView of the same answer, at 950x750 and 1920x1080; and a 50 MiB
# PDF download from the screen against curl, with the user-interface thread's worst stall
# meanwhile. Runs under the virtual display with Mesa's OpenGL, every run a fresh process
# with an empty home; prints the medians and a summary.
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
  cmake --build "$build" --parallel --target lumeno_server bench_course
fi
# The courses' lessons and pictures; the benchmark adds its large PDF in a media directory
# of its own.
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null

exec "$here/scripts/with-test-session.sh" python3 "$here/bench/course.py" \
  "$build/bench/bench_course" "$build/server/lumeno-server" "$here/config/lumeno.json" \
  "$build/media" "$rounds"
