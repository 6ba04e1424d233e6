#!/usr/bin/env bash
# Fails when qmllint (the build's all_qmllint target: every QML file of the client and the
# benchmarks, against the C++ types the build registers) reports a warning, and shows them.
# Run after scripts/build.sh, on the same build directory.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
cmake --build "$build" --target all_qmllint >"$log" 2>&1 || status=$?
warnings="$(grep -c '^Warning' "$log" || true)"
if [ "$status" -ne 0 ] || [ "$warnings" -ne 0 ]; then
  echo "check-qml: qmllint reported $warnings warnings:" >&2
  grep -A3 '^Warning' "$log" >&2 || tail -n 40 "$log" >&2
  exit 1
fi
echo "check-qml: every QML file passes qmllint"
