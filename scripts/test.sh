#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in a private desktop session.
# Extra arguments go to ctest (for example: -R store).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "$here/scripts/with-test-session.sh" \
  ctest --test-dir "${LUMENO_BUILD_DIR:-$here/build}" --output-on-failure --timeout 600 "$@"
