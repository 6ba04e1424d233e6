#!/usr/bin/env bash
# Builds a release build and times the decoding of 10,000 purchases (about 50 MB) into
# records against Qt's own JSON parse, and their writing back to JSON.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
build="$here/build-release"
LUMENO_BUILD_DIR="$build" LUMENO_BUILD_TYPE=Release LUMENO_BUILD_TESTS=OFF "$here/scripts/build.sh"
exec "$build/bench/bench_records" "$@"
