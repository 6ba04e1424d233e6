#!/usr/bin/env bash
# Measures the lesson player: from the open call to the first video frame drawn, for a fresh
# 720p HLS lesson of the local platform server on loopback, against a program that drives
# libmpv's render API alone into an offscreen framebuffer on the same stream. Both run in
# turn, each open in a fresh process, under the virtual display with Mesa's OpenGL.
#
# Argument: number of rounds (default 9). LUMENO_BUILD_DIR: the build to use (default
# build-release, built here as a release build); LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
rounds="${1:-9}"

if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Release}" \
    -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --parallel --target lumeno_server bench_player
fi
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null

log="$(mktemp)"
trap 'kill "$server_pid" 2>/dev/null || true; rm -f "$log"' EXIT
"$build/server/lumeno-server" --config "$here/config/lumeno.json" --port 0 --media "$build/media" --exit-with-parent >"$log" 2>&1 &
server_pid=$!
origin=""
for _ in $(seq 1 100); do
  origin="$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$log" | head -1 | sed 's/listening on //' || true)"
  [ -n "$origin" ] && break
  sleep 0.05
done
[ -n "$origin" ] || { cat "$log" >&2; echo "bench-player: the server did not start" >&2; exit 1; }

"$here/scripts/with-test-session.sh" python3 - "$build/bench/bench_player" "$origin" "$rounds" <<'PY'
import statistics, subprocess, sys
program, origin, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
url = origin + "/media/hls/lesson-1/index.m3u8"
times = {"mpv": [], "player": []}
env = {"QT_QPA_PLATFORM": "xcb", "QSG_RHI_BACKEND": "opengl"}
import os
env = {**os.environ, **env}
for round in range(rounds):
    order = ("mpv", "player") if round % 2 == 0 else ("player", "mpv")
    for mode in order:
        out = subprocess.run([program, mode, url, origin], capture_output=True, text=True, env=env, timeout=60)
        line = [l for l in out.stdout.splitlines() if l.startswith("first-frame-ms")]
        if out.returncode != 0 or not line:
            sys.exit(f"{mode} failed: {out.stderr[-2000:]}")
        times[mode].append(int(line[0].split()[1]))
for mode, label in (("mpv", "libmpv render API alone"), ("player", "HlsVideoPlayer in Qt Quick")):
    t = times[mode]
    print(f"{label:28s} median {statistics.median(t):6.0f} ms  min {min(t):5d}  max {max(t):5d}  runs {t}")
ratio = statistics.median(times["player"]) / statistics.median(times["mpv"])
print(f"player / mpv alone (medians): {ratio:.2f}x  (goal: within 1.2x)")
PY
