#!/usr/bin/env bash
# Measures the lesson player: from the open call to the first video frame drawn, for a fresh
# 720p HLS lesson of the local platform server on loopback, against a program that drives
# libmpv's render API alone into an offscreen framebuffer on the same stream. Warm: both
# clocks start once the mpv core exists; cold: loading libmpv and making the core count too.
# The sides run in turn, each open in a fresh process, under the virtual display with Mesa's
# OpenGL.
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

# Two servers: the lesson's stream comes from one, the player's bandwidth probe fetches its
# test file from the other, so the probe's download is not served by the stream's server.
logs="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$logs"' EXIT
# Sets started_origin (not run in a subshell: the server ends with its parent).
start_server() {
  local log="$logs/$1.log"
  "$build/server/lumeno-server" --config "$here/config/lumeno.json" --port 0 --media "$build/media" --exit-with-parent >"$log" 2>&1 &
  pids+=($!)
  started_origin="$("$here/scripts/server-origin.sh" "$log")"
}
start_server stream
origin="$started_origin"
start_server probe
probe_origin="$started_origin"

"$here/scripts/with-test-session.sh" python3 - "$build/bench/bench_player" "$origin" "$probe_origin" "$rounds" <<'PY'
import os, statistics, subprocess, sys
program, origin, probe_origin, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
url = origin + "/media/hls/lesson-1/index.m3u8"
# Without a sound card, mpv's audio outputs fail one after another down to SDL's, whose
# device scan sleeps 100 ms in some processes and not in others (a random 100 ms on either
# side). SDL's dummy output gives both sides the same working output, as a desktop's sound
# server does (mpv's first choice there).
env = {**os.environ, "QT_QPA_PLATFORM": "xcb", "QSG_RHI_BACKEND": "opengl", "SDL_AUDIODRIVER": "dummy"}
modes = ("mpv", "player", "mpv-cold", "player-cold")
times = {mode: [] for mode in modes}
for round in range(rounds):
    # Each side first in every other round.
    order = modes if round % 2 == 0 else ("player", "mpv", "player-cold", "mpv-cold")
    for mode in order:
        out = subprocess.run([program, mode, url, origin, probe_origin], capture_output=True, text=True, env=env,
                             timeout=60)
        line = [l for l in out.stdout.splitlines() if l.startswith("first-frame-ms")]
        if out.returncode != 0 or not line:
            sys.exit(f"{mode} failed: {out.stderr[-2000:]}")
        times[mode].append(int(line[0].split()[1]))
labels = {"mpv": "libmpv render API alone", "player": "HlsVideoPlayer in Qt Quick"}
for temperature, suffix, goal in (("warm (mpv core made before the clock)", "", None),
                                   ("cold (libmpv loaded and core made after the clock)", "-cold", 1.2)):
    print(temperature)
    for side in ("mpv", "player"):
        t = times[side + suffix]
        print(f"  {labels[side]:28s} median {statistics.median(t):6.0f} ms  min {min(t):5d}  max {max(t):5d}  runs {t}")
    ratio = statistics.median(times["player" + suffix]) / statistics.median(times["mpv" + suffix])
    print(f"  player / mpv alone (medians): {ratio:.2f}x" + (f"  (goal: within {goal}x)" if goal else ""))
PY
