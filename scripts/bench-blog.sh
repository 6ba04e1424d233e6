#!/usr/bin/env bash
# Measures the blog's screens against the local platform server: opening an article of 2,000
# comments and replies (the user-interface thread's worst stall until the processed article
# is shown, and whether the comments are prepared off that thread), and the article list
# grown page by page to 100 articles (the UI thread's CPU time for page 2 against page 10).
# Runs under the virtual display with Mesa's OpenGL, every run a fresh process with an empty
# home; prints the medians and a summary.
#
# Argument: number of rounds (default 5). LUMENO_BUILD_DIR: the build to use (default
# build-release, built here as a release build); LUMENO_BENCH_NO_BUILD=1 skips the build;
# LUMENO_BENCH_TRACE=DIR adds one traced run of each kind, written into DIR.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
rounds="${1:-5}"

if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Release}" \
    -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --parallel --target lumeno_server bench_blog
fi
# The articles' and people's pictures.
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null

exec "$here/scripts/with-test-session.sh" python3 "$here/bench/blog.py" \
  "$build/bench/bench_blog" "$build/server/lumeno-server" "$here/config/lumeno.json" \
  "$build/media" "$rounds"
