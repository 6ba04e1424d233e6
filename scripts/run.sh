#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
# Arguments go to the client.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "${LUMENO_BUILD_DIR:-$here/build}/src/lumeno-desktop" "$@"
