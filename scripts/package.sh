#!/usr/bin/env bash
# Builds the Debian package of the client: a release build of the client and the
# screen-capture sender only (in build-release/), then CPack. Prints the package's path.
#
# LUMENO_BUILD_DIR: package an existing build directory instead (CI packages the
# development build it has already made and tested, rather than compiling everything again).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" >&2
build="${LUMENO_BUILD_DIR:-$here/build-release}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" --parallel --target lumeno lumeno_screen_privacy >&2
rm -f "$build"/lumeno-desktop_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/lumeno-desktop_*.deb
