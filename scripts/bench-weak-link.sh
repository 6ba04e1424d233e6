#!/usr/bin/env bash
# A lesson on a weak or metered link: the player and the local server run in a network
# namespace of their own whose loopback is shaped with tc's token bucket (2, 4 and 8 Mbit/s,
# and unshaped), for a lesson with variants and a single-variant lesson. Prints the first
# frame against its limit, the bytes before it by file, and over the playback the lesson's
# and the read-out's bytes, the waits for data, the variants played and the read-out's figure
# against the shaped rate (bench/weak_link.py says what each goal is).
#
# Arguments: seconds of playback per case (default 120), rounds of the first frame (default
# 3), then the rates to try (default: unshaped 2mbit 4mbit 8mbit; the limits need
# "unshaped" first). Needs root (a network namespace and tc), as CI runs.
# LUMENO_BUILD_DIR: the build to use (default build-release, built here as a release build);
# LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
seconds="${1:-120}"
rounds="${2:-3}"
shift $(($# < 2 ? $# : 2))

if [ -z "${LUMENO_WEAK_LINK_INSIDE:-}" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "bench-weak-link: needs root for a network namespace and tc" >&2
    exit 1
  fi
  if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
    "$here/scripts/setup.sh"
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Release}" \
      -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --parallel --target lumeno_server bench_weak_link
  fi
  # Lessons long enough for the playback, in a folder of their own.
  LUMENO_BUILD_DIR="$build" LUMENO_MEDIA_MIN_SECONDS=$(( ${seconds%.*} + 120 )) \
    "$here/scripts/prepare-media.sh" "$build/media-long" >/dev/null
  # A network namespace of its own: its loopback carries the server, the player and the
  # probe, and nothing else on the machine.
  exec unshare -n env LUMENO_WEAK_LINK_INSIDE=1 LUMENO_BUILD_DIR="$build" "$0" "$seconds" "$rounds" "$@"
fi

ip link set lo up
# The token bucket must hold a whole packet.
ip link set lo mtu 1500
logs="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$logs"' EXIT
"$build/server/lumeno-server" --config "$here/config/lumeno.json" --port 0 --media "$build/media-long" \
  --write-config "$logs/client.json" --exit-with-parent >"$logs/server.log" 2>&1 &
pid=$!
origin="$("$here/scripts/server-origin.sh" "$logs/server.log" "$logs/client.json")"

"$here/scripts/with-test-session.sh" python3 "$here/bench/weak_link.py" "$build/bench/bench_weak_link" "$origin" \
  "$logs/client.json" "$build/media-long" "$seconds" "$rounds" "$@"
