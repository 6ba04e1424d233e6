#!/usr/bin/env bash
# Soak of the client against the local platform server: 200 cycles through the notifications
# and a details sheet, 50 logouts and logins typed into the form, then 50 lesson openings in
# the player demo's window. For each, the growth of peak resident memory from the 20th round
# to the last (goal: under 5 MiB) and the QML warnings (goal: none). Runs under the virtual
# display with Mesa's OpenGL, with an empty home.
#
# Arguments: cycles, logins, openings (defaults 200 50 50). LUMENO_BUILD_DIR: the build to use
# (default build-release, built here as a release build); LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"

if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Release}" \
    -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --parallel --target lumeno_server bench_soak
fi
LUMENO_BUILD_DIR="$build" "$here/scripts/prepare-media.sh" "$build/media" >/dev/null

exec "$here/scripts/with-test-session.sh" python3 - "$build/bench/bench_soak" "$build/server/lumeno-server" \
  "$here/config/lumeno.json" "$build/media" "${1:-200}" "${2:-50}" "${3:-50}" <<'PY'
import json, os, subprocess, sys, tempfile, time
program, server, server_config, media, cycles, logins, openings = sys.argv[1:8]
GOAL_KIB = 5 * 1024

with tempfile.TemporaryDirectory() as work:
    written = os.path.join(work, "client.json")
    with open(os.path.join(work, "server.log"), "wb") as log:
        proc = subprocess.Popen([server, "--config", server_config, "--port", "0", "--media", media,
                                 "--write-config", written, "--exit-with-parent"], stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.exists(written) or os.path.getsize(written) == 0:
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("bench-soak: the server did not start")
            time.sleep(0.05)
        time.sleep(0.1)

        def run(*options):
            home = tempfile.mkdtemp(dir=work)
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"), QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")
            out = subprocess.run([program, *options, "--config", written], env=env, capture_output=True, text=True,
                                 timeout=3600)
            if out.returncode != 0:
                sys.exit(f"bench-soak: {' '.join(options)} failed:\n{out.stderr[-3000:]}")
            return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]

        phases = run("client", "--cycles", cycles, "--logins", logins) + run("player", "--openings", openings)
        proc.terminate()

met = True
for p in phases:
    ok = p["growth_kib"] < GOAL_KIB and p["qml_warnings"] == 0
    met &= ok
    print(f"{p['phase']:16s} rounds {p['rounds']:4d}  peak RSS after round 20 {p['hwm_kib_at_20'] / 1024:7.1f} MiB, "
          f"after the last {p['hwm_kib_end'] / 1024:7.1f} MiB, growth {p['growth_kib'] / 1024:5.2f} MiB  "
          f"(RSS {p['rss_kib_at_20'] / 1024:.1f} -> {p['rss_kib_end'] / 1024:.1f} MiB)  QML warnings {p['qml_warnings']}  {'goal met' if ok else 'goal MISSED'}")
print("goals (growth under 5 MiB, no QML warning):", "met" if met else "missed")
PY
