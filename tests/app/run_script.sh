#!/usr/bin/env bash
# scripts/run.sh on a machine without a display: it says so, and how to run under
# xvfb-run, before installing or building anything (instead of Qt's platform-plugin abort).
set -euo pipefail
run="$1"
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
status=0
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LUMENO_BUILD_DIR="$build/build" "$run" 2>&1) || status=$?
[ "$status" = 1 ] || { echo "exit status $status, not 1"; echo "$output"; exit 1; }
grep -q "no display" <<<"$output" || { echo "does not say there is no display:"; echo "$output"; exit 1; }
grep -q "xvfb-run" <<<"$output" || { echo "does not say how to run under xvfb-run:"; echo "$output"; exit 1; }
[ ! -e "$build/build" ] || { echo "it built before saying so"; exit 1; }
echo "run.sh without a display: told, nothing built"
