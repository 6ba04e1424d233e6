#!/usr/bin/env python3
"""The course screen's lesson search: each key of a query typed over the course of 1,000 lessons.

Starts the local platform server on the prepared media. Then, in fresh processes with empty
homes, alternating the two sides, at 950x750 and at 1920x1080: the bulk course (40 chapters of
25 video lessons) opened from the signed-in home, its first lesson paused, Ctrl+F pressed, and
the query "الدرس 17.25" typed one key at a time on an idle window. Each key is timed from its
press to the first frame swapped that holds what it did (the field's text and the lessons
found), against a plain TextField over a plain ListView of the same 1,000 titles from the same
answer, filtered on each change of the text by the same words (QString::contains). The query
keeps every lesson for its first six keys and narrows them down to one with the digits.

A third run per round types the query with the lesson playing (not compared: the yardstick
plays nothing), for the goal that no key waits more than 50 ms for its frame.

Mesa's shader cache is kept across the runs (see SHADER_CACHE); the first runs of each kind
are not counted.

Arguments: bench_find, lumeno-server, the server's configuration (API key), the prepared
media directory, the number of rounds. Run it through scripts/bench-find.sh, which builds the
programs and provides the display and the session bus.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

BULK_COURSE = "2904"
BULK_LESSONS = 1000
QUERY = "الدرس 17.25"
# The lessons left after each key: every one while "الدرس " is typed, then by the digits.
ROWS_AFTER_KEYS = [1000] * 6 + [649, 64, 25, 7, 1]
SIZES = ((950, 750), (1920, 1080))
RUN_TIMEOUT_S = 150
RATIO_GOAL = 1.5
FRAME_GOAL_MS = 50.0

SHADER_CACHE = None


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), MESA_SHADER_CACHE_DIR=SHADER_CACHE,
                QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")


class Server:
    def __init__(self, program, config, media, workdir):
        self.written = os.path.join(workdir, "client.json")
        self.log = open(os.path.join(workdir, "server.log"), "ab")
        # Niced, the server (a remote machine in truth) does not take the client's turns.
        command = ["nice", "-n", "10", program, "--config", config, "--port", "0", "--media", media,
                   "--write-config", self.written, "--exit-with-parent"]
        self.proc = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.written):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("the server did not start")
            time.sleep(0.05)
        time.sleep(0.1)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def run_bench(program, config, *options):
    with tempfile.TemporaryDirectory() as home:
        out = subprocess.run([program, "--config", config, *options], env=fresh_env(home),
                             capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    lines = [line for line in out.stdout.splitlines() if line.startswith("{")]
    if out.returncode != 0 or not lines:
        sys.exit(f"bench_find {' '.join(options)} failed ({out.returncode}): {out.stderr[-3000:]}")
    return json.loads(lines[-1])


def typed(bench, config, side, size, playing=False):
    options = ["--client" if side == "client" else "--plain", BULK_COURSE, "--size", f"{size[0]}x{size[1]}",
               "--query", QUERY]
    if playing:
        options.append("--playing")
    result = run_bench(bench, config, *options)
    if result["lessons"] != BULK_LESSONS or (result["width"], result["height"]) != size:
        sys.exit(f"{side}: {result['lessons']} lessons in a {result['width']}x{result['height']} window")
    if result["rows"] != ROWS_AFTER_KEYS:
        sys.exit(f"{side}: the keys left {result['rows']} rows, not {ROWS_AFTER_KEYS}")
    return result


def listed(values, digits=1):
    return ", ".join(f"{v:.{digits}f}" for v in values)


def main():
    bench, server_program, server_config, media = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    global SHADER_CACHE
    with tempfile.TemporaryDirectory() as work:
        SHADER_CACHE = os.path.join(work, "shader-cache")
        server = Server(server_program, server_config, os.path.abspath(media), work)
        try:
            # Warms the caches (the programs, the shaders, the server's answer); not counted.
            for size in SIZES:
                typed(bench, server.written, "client", size)
                typed(bench, server.written, "plain", size)
            runs = {(side, size): [] for side in ("client", "plain", "playing") for size in SIZES}
            for i in range(rounds):
                for size in SIZES:
                    order = ("plain", "client") if i % 2 == 0 else ("client", "plain")
                    for side in order:
                        runs[(side, size)].append(typed(bench, server.written, side, size))
                    runs[("playing", size)].append(typed(bench, server.written, "client", size, playing=True))
        finally:
            server.stop()

    print(f"Typing {QUERY!r} over the 1,000 lessons: from each key's press to the first frame that shows it")
    rows = []
    for size in SIZES:
        label = f"{size[0]}x{size[1]}"
        keys = {side: [k for r in runs[(side, size)] for k in r["key_ms"]] for side in ("client", "plain", "playing")}
        for side, name in (("client", "client"), ("plain", "plain ListView"), ("playing", "client, playing")):
            per_key = [statistics.median(r["key_ms"][k] for r in runs[(side, size)]) for k in range(len(QUERY))]
            print(f"  {label} {name + ':':17s} per key (medians) {listed(per_key)} ms; worst {max(keys[side]):.1f} ms")
        c, p = statistics.median(keys["client"]), statistics.median(keys["plain"])
        worst = max(max(keys["client"]), max(keys["playing"]))
        rows.append((f"a key to its frame, {label}", f"{c:.1f} ms", f"{p:.1f} ms (plain ListView)", f"{c / p:.2f}x",
                     f"within {RATIO_GOAL}x", c / p <= RATIO_GOAL))
        rows.append((f"  the latest frame, {label}", f"{worst:.1f} ms", "", "", f"<= {FRAME_GOAL_MS:.0f} ms",
                     worst <= FRAME_GOAL_MS))

    print(f"\nrounds: {rounds} ({len(QUERY)} keys each; medians over every key); load average {os.getloadavg()[0]:.1f}")
    header = ("measure", "client", "yardstick", "ratio", "goal", "")
    table = [header] + [(*r[:5], "met" if r[5] else "MISSED") for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
