#!/usr/bin/env bash
# Builds a release build and installs the client for this user (under ~/.local by default),
# with its desktop entry, so that lumeno: links open in the client.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${1:-$HOME/.local}"
"$here/scripts/setup.sh"
build="$here/build-release"
LUMENO_BUILD_DIR="$build" LUMENO_BUILD_TYPE=Release LUMENO_BUILD_TESTS=OFF "$here/scripts/build.sh"
cmake --install "$build" --prefix "$prefix"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$prefix/share/applications" || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default lumeno-desktop.desktop x-scheme-handler/lumeno || true
fi
echo "Installed under $prefix; lumeno: links now open the client."
