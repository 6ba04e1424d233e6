#!/usr/bin/env python3
"""Opening a course at a kept lesson position, against the same lesson opened at 0:00.

Starts the local platform server on the prepared media (lessons of two minutes or more, so
that a position of 40 s is not near a lesson's end), then, in fresh processes with empty
homes, alternating the two sides: the fixture course whose only video lies two groups deep
opened from the signed-in home with that video kept at 40 s (it opens at 37 s), and with no
position kept (it opens at 0:00). Each is timed from the content answer's arrival in the
client to the swap of the first frame showing the lesson's picture.

Mesa's shader cache is kept across the runs (see SHADER_CACHE); the first run of each side
is not counted.

Arguments: bench_kept_position, lumeno-server, the server's configuration (API key), the
prepared media directory, the number of rounds. Run it through
scripts/bench-kept-position.sh, which builds the programs and provides the display and the
session bus.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

COURSE = "2901"
KEPT_AT = 40.0
LEAD = 3.0
RUN_TIMEOUT_S = 120
GOAL = 1.2
SHADER_CACHE = None


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), MESA_SHADER_CACHE_DIR=SHADER_CACHE,
                QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")


class Server:
    def __init__(self, program, config, media, workdir):
        self.written = os.path.join(workdir, "client.json")
        self.log = open(os.path.join(workdir, "server.log"), "ab")
        # Niced, the server (standing in for a remote machine) does not take the client's
        # turns on the CPU while the lesson opens.
        self.proc = subprocess.Popen(["nice", "-n", "10", program, "--config", config, "--port", "0", "--media",
                                      media, "--write-config", self.written, "--exit-with-parent"],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.written) or os.path.getsize(self.written) == 0:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("the server did not start")
            time.sleep(0.05)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def run(bench, config, kept):
    options = ["--course", COURSE] + (["--kept", str(KEPT_AT)] if kept else [])
    with tempfile.TemporaryDirectory() as home:
        out = subprocess.run([bench, "--config", config, *options], env=fresh_env(home),
                             capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    lines = [line for line in out.stdout.splitlines() if line.startswith("{")]
    if out.returncode != 0 or not lines:
        sys.exit(f"bench_kept_position {' '.join(options)} failed ({out.returncode}): {out.stderr[-3000:]}")
    result = json.loads(lines[-1])
    wanted = KEPT_AT - LEAD if kept else 0.0
    # The first picture is the one at the position the lesson opens at.
    if abs(result["start"] - wanted) > 0.01 or not (wanted - 0.5 <= result["position"] <= wanted + 1.0):
        sys.exit(f"{'kept' if kept else 'start'}: opened at {result['start']} s, first picture at "
                 f"{result['position']} s (wanted {wanted} s)")
    return result


def listed(values, digits=0):
    return ", ".join(f"{v:.{digits}f}" for v in values)


def main():
    bench, server_program, server_config, media = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    global SHADER_CACHE
    with tempfile.TemporaryDirectory() as work:
        SHADER_CACHE = os.path.join(work, "shader-cache")
        server = Server(server_program, server_config, os.path.abspath(media), work)
        try:
            # Warms the caches (the programs, the shaders, the server's files); not counted.
            run(bench, server.written, True)
            run(bench, server.written, False)
            runs = {True: [], False: []}
            for i in range(rounds):
                for kept in ((False, True) if i % 2 == 0 else (True, False)):
                    runs[kept].append(run(bench, server.written, kept))
        finally:
            server.stop()

    print(f"Opening a course at a kept position ({KEPT_AT:.0f} s, opens at {KEPT_AT - LEAD:.0f} s) against the same "
          "lesson at 0:00: from the content answer's arrival to the first frame with the lesson's picture")
    for kept, label in ((True, "kept position"), (False, "at 0:00")):
        side = runs[kept]
        print(f"  {label + ':':15s} frame {listed(r['frame_ms'] for r in side)} ms; picture drawn "
              f"{listed(r['first_frame_ms'] for r in side)} ms; first picture at "
              f"{listed((r['position'] for r in side), 2)} s")
    kept = statistics.median(r["frame_ms"] for r in runs[True])
    start = statistics.median(r["frame_ms"] for r in runs[False])
    ratio = kept / start
    print(f"\nrounds: {rounds} (medians); load average {os.getloadavg()[0]:.1f}")
    table = [("measure", "client", "yardstick", "ratio", "goal", ""),
             ("open at a kept position", f"{kept:.1f} ms", f"{start:.1f} ms (same lesson at 0:00)", f"{ratio:.2f}x",
              f"within {GOAL}x", "met" if ratio <= GOAL else "MISSED")]
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for row in table:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
