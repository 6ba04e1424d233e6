#!/usr/bin/env bash
# Configures and builds the project (development build, with tests and benchmarks).
# Arguments name the targets to build (for example lumeno lumeno_server); without any,
# everything is built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Debug}" \
  -DLUMENO_BUILD_TESTS="${LUMENO_BUILD_TESTS:-ON}" ${LUMENO_WERROR:+-DLUMENO_WERROR="$LUMENO_WERROR"} >/dev/null
cmake --build "$build" --parallel ${1:+--target "$@"}
