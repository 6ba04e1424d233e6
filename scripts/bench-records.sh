#!/usr/bin/env bash
# Builds a release build and times the decoding of 10,000 purchases (about 50 MB) into
# records against Qt's own JSON parse, and their writing back to JSON.
# Arguments go to the benchmark (Google Benchmark's flags). LUMENO_BUILD_DIR: the build to use
# (default build-release, built here as a release build); LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  LUMENO_BUILD_DIR="$build" LUMENO_BUILD_TYPE=Release LUMENO_BUILD_TESTS=OFF "$here/scripts/build.sh"
fi
exec "$build/bench/bench_records" "$@"
