#!/usr/bin/env bash
# Runs every benchmark script once, for one short round, on a build that exists (default the
# tested build, build/): it checks only that each starts, ends well and prints its table, so
# that a broken benchmark is seen at once. The figures of a development build on a busy
# machine say nothing; the benchmarks proper run on a release build (scripts/bench-*.sh).
# About three minutes in all. The weak-link benchmark needs root (a network namespace), as
# CI has; without it that one is skipped, and said so.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LUMENO_BUILD_DIR="${LUMENO_BUILD_DIR:-$here/build}"
export LUMENO_BENCH_NO_BUILD=1
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
status=0

# NAME, a line of its table (an extended regular expression), then the command.
smoke() {
  local name="$1" table="$2" start rc=0
  shift 2
  start=$(date +%s)
  "$@" >"$logs/$name.log" 2>&1 || rc=$?
  local took=$(( $(date +%s) - start ))
  if [ "$rc" -ne 0 ]; then
    echo "bench-smoke: $name FAILED (exit status $rc, ${took} s):"
    tail -n 30 "$logs/$name.log"
    status=1
  elif ! grep -Eq "$table" "$logs/$name.log"; then
    echo "bench-smoke: $name FAILED: ended without its table (${took} s):"
    tail -n 30 "$logs/$name.log"
    status=1
  else
    echo "bench-smoke: $name prints its table (${took} s)"
  fi
}

smoke records '^Benchmark +Time +CPU' "$here/scripts/bench-records.sh"
smoke startup '^ratio: ' "$here/scripts/bench-startup.sh" 1
smoke catalogue '^median peak RSS: ' "$here/scripts/bench-catalogue.sh" 1
smoke course '^measure +client +yardstick' "$here/scripts/bench-course.sh" 1
smoke kept-position '^measure +client +yardstick' "$here/scripts/bench-kept-position.sh" 1
smoke blog '^measure +value +goal' "$here/scripts/bench-blog.sh" 1
smoke find '^measure +client +yardstick' "$here/scripts/bench-find.sh" 1
smoke player 'player / mpv alone' "$here/scripts/bench-player.sh" 1
smoke soak '^goals \(' "$here/scripts/bench-soak.sh" 2 1 1
if [ "$(id -u)" = 0 ]; then
  smoke weak-link '^(every goal met|goals missed:)' "$here/scripts/bench-weak-link.sh" 5 1 unshaped
else
  echo "bench-smoke: weak-link skipped (it needs root for a network namespace)"
fi
exit "$status"
