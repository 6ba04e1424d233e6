#!/usr/bin/env python3
"""The course content screen: opening a course of 1,000 lessons, and a 50 MiB PDF download.

Starts the local platform server on a media directory of its own: the prepared lessons and
pictures, and a 50 MiB "Large handout" PDF (incompressible bytes, the same every run). Then,
in fresh processes with empty homes, alternating the two sides of each comparison:

1. Opening the bulk course (40 chapters of 25 video lessons) from the signed-in home: from the
   moment its content answer has arrived in the client to the first frame swapped with the
   side column filled, against a plain ListView of the same 1,000 titles from the same
   answer (a QNetworkAccessManager, QJsonDocument, a QStringListModel), at 950x750 and at
   1920x1080.
2. The PDF clicked on the downloads course's screen: the client's PDF download from the click
   (the row activated, all its work included) to the saved file, against curl fetching the
   same address into a file in a fresh directory of the same file system; and the user-interface thread's worst stall while the client
   downloads (the lateness of a 1 ms timer) and its longest gap between two frames. The
   client's answer head is the moment its first progress (sent with the head) reaches the
   user-interface thread; curl's is its time to the first byte.

Mesa's shader cache is kept across the runs of one benchmark (see SHADER_CACHE); the first
runs of each kind are not counted.

Arguments: bench_course, lumeno-server, the server's configuration (API key), the prepared
media directory, the number of rounds. Run it through scripts/bench-course.sh, which builds
the programs and provides the display and the session bus.
"""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BULK_COURSE = "2904"
DOWNLOADS_COURSE = "2905"
BULK_LESSONS = 1000
# The bulk course's chapters, and the first chapter's lessons opened for its first video.
BULK_ROWS_SHOWN = 40 + 25
HANDOUT = "large-handout.pdf"
HANDOUT_BYTES = 50 * 1024 * 1024
SIZES = ((950, 750), (1920, 1080))
RUN_TIMEOUT_S = 120
OPEN_GOAL = 1.5
SHARE_GOAL = 0.90
STALL_GOAL_MS = 50.0


# Mesa's compiled shaders, kept for the whole benchmark (and filled by the runs that are not
# counted), as a machine that has run the client before keeps them: every run starts with an
# empty home, and without this each would compile the renderer's shaders again within the
# measured windows (tens of milliseconds per new shader with the software renderer).
SHADER_CACHE = None


def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), MESA_SHADER_CACHE_DIR=SHADER_CACHE,
                QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")


class Server:
    def __init__(self, program, config, media, workdir, niced):
        self.written = os.path.join(workdir, "client.json")
        self.log = open(os.path.join(workdir, "server.log"), "ab")
        # The server stands in for a remote machine. Niced, its side work (the player's
        # stream, the pictures) does not take the client's turns on the CPU while the course
        # opens. Not niced while it sends the PDF: there its sending is the work measured, and
        # niced it would lose its turns to the client's software renderer, a contention that
        # a remote server never has and that curl, drawing nothing, never meets.
        command = [program, "--config", config, "--port", "0", "--media", media,
                   "--write-config", self.written, "--exit-with-parent"]
        if os.path.exists(self.written):
            os.unlink(self.written)
        self.proc = subprocess.Popen((["nice", "-n", "10"] if niced else []) + command,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        self.client = None
        while self.client is None:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("the server did not start")
            time.sleep(0.05)
            try:
                with open(self.written) as f:
                    self.client = json.load(f)
            except (OSError, ValueError):
                pass
        self.origin = self.client["webOrigin"]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def make_media(prepared, target):
    """The prepared lessons and pictures, linked; the large handout written here."""
    os.makedirs(os.path.join(target, "pdf"))
    for name in ("hls", "images", "5MB.bin"):
        source = os.path.join(prepared, name)
        if os.path.exists(source):
            os.symlink(source, os.path.join(target, name))
    with open(os.path.join(target, "pdf", HANDOUT), "wb") as f:
        f.write(b"%PDF-1.4\n")
        f.write(random.Random(2026).randbytes(HANDOUT_BYTES - 9))


def run_bench(program, config, *options, home=None):
    with tempfile.TemporaryDirectory() as own_home:
        home = home or own_home
        out = subprocess.run([program, "--config", config, *options], env=fresh_env(home),
                             capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    lines = [line for line in out.stdout.splitlines() if line.startswith("{")]
    if out.returncode != 0 or not lines:
        sys.exit(f"bench_course {' '.join(options)} failed ({out.returncode}): {out.stderr[-3000:]}")
    return json.loads(lines[-1])


def open_course(bench, config, side, size):
    mode = "--open" if side == "client" else "--plain"
    result = run_bench(bench, config, mode, BULK_COURSE, "--size", f"{size[0]}x{size[1]}")
    if result["lessons"] != BULK_LESSONS or (result["width"], result["height"]) != size:
        sys.exit(f"{side}: {result['lessons']} lessons in a {result['width']}x{result['height']} window")
    if side == "client" and result["rows_shown"] != BULK_ROWS_SHOWN:
        sys.exit(f"the side column shows {result['rows_shown']} rows, not {BULK_ROWS_SHOWN}")
    return result


def client_download(bench, config):
    with tempfile.TemporaryDirectory() as home:
        result = run_bench(bench, config, "--download", DOWNLOADS_COURSE, "--file", HANDOUT, home=home)
        if result["bytes"] != HANDOUT_BYTES or not result["path"].startswith(home):
            sys.exit(f"the client saved {result['bytes']} bytes at {result['path']}")
    return result


def curl_download(url):
    """curl into a file of a fresh directory, as the client writes into a fresh home."""
    with tempfile.TemporaryDirectory() as directory:
        target = os.path.join(directory, "handout.pdf")
        out = subprocess.run(["curl", "-s", "-o", target, "-w", "%{time_total} %{time_starttransfer} %{size_download} %{http_code}",
                              url], capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
        fields = out.stdout.split()
        if out.returncode != 0 or len(fields) != 4 or fields[3] != "200" or int(fields[2]) != HANDOUT_BYTES:
            sys.exit(f"curl failed ({out.returncode}): {out.stdout} {out.stderr}")
    return {"download_ms": float(fields[0]) * 1000, "head_ms": float(fields[1]) * 1000}


def mib_per_s(ms):
    return HANDOUT_BYTES / (1024 * 1024) / (ms / 1000)


def listed(values, digits=0):
    return ", ".join(f"{v:.{digits}f}" for v in values)


def measure_open(bench, config, rounds):
    # Warms the caches (the programs, the shaders, the server's answer); not counted.
    for size in SIZES:
        open_course(bench, config, "client", size)
        open_course(bench, config, "plain", size)
    runs = {(side, size): [] for side in ("client", "plain") for size in SIZES}
    for i in range(rounds):
        for size in SIZES:
            order = ("plain", "client") if i % 2 == 0 else ("client", "plain")
            results = {side: open_course(bench, config, side, size) for side in order}
            if results["client"]["first_title"] != results["plain"]["first_title"]:
                sys.exit(f"the two sides read different answers: {results['client']['first_title']!r} "
                         f"and {results['plain']['first_title']!r}")
            for side in order:
                runs[(side, size)].append(results[side])

    rows = []
    print("1. Opening the course of 1,000 lessons: from the answer's arrival to the first frame with the side column filled")
    for size in SIZES:
        label = f"{size[0]}x{size[1]}"
        client, plain = runs[("client", size)], runs[("plain", size)]
        for side, side_runs in (("client", client), ("plain ListView", plain)):
            print(f"  {label} {side + ':':16s} frame {listed(r['frame_ms'] for r in side_runs)} ms; "
                  f"filled {listed((r['filled_ms'] for r in side_runs), 1)} ms")
        c, p = statistics.median(r["frame_ms"] for r in client), statistics.median(r["frame_ms"] for r in plain)
        print(f"  {label} client, medians: decoded in the background after "
              f"{statistics.median(r['decoded_ms'] for r in client):.1f} ms, rows filled after "
              f"{statistics.median(r['filled_ms'] for r in client):.1f} ms; the answer came "
              f"{statistics.median(r['request_ms'] for r in client):.0f} ms after the route was pushed")
        rows.append((f"open 1,000 lessons, {label}", f"{c:.1f} ms", f"{p:.1f} ms (plain ListView)",
                     f"{c / p:.2f}x", f"within {OPEN_GOAL}x", c / p <= OPEN_GOAL))
    return rows


def measure_download(bench, config, url, rounds):
    # Warms the server's file in the page cache and the programs; not counted.
    curl_download(url)
    client_download(bench, config)
    client, curl = [], []
    for i in range(rounds):
        order = ("curl", "client") if i % 2 == 0 else ("client", "curl")
        for side in order:
            if side == "client":
                client.append(client_download(bench, config))
            else:
                curl.append(curl_download(url))

    print(f"2. Downloading the {HANDOUT_BYTES / (1024 * 1024):.0f} MiB PDF from the local server")
    print(f"  client: {listed(r['download_ms'] for r in client)} ms (head after "
          f"{listed(r['head_ms'] for r in client)} ms)")
    print(f"  curl:   {listed(r['download_ms'] for r in curl)} ms (head after "
          f"{listed(r['head_ms'] for r in curl)} ms)")
    print(f"  client's worst UI stall: {listed((r['worst_stall_ms'] for r in client), 1)} ms, at "
          f"{listed(r['worst_stall_at_ms'] for r in client)} ms into the download; from the answer's head on "
          f"{listed((r['worst_stall_in_transfer_ms'] for r in client), 1)} ms; the click's own handler "
          f"{listed((r['click_ms'] for r in client), 1)} ms")
    print(f"  client's longest gap between frames: {listed((r['worst_frame_gap_ms'] for r in client), 1)} ms, at "
          f"{listed(r['worst_frame_gap_at_ms'] for r in client)} ms")
    c_rate = statistics.median(mib_per_s(r["download_ms"]) for r in client)
    curl_rate = statistics.median(mib_per_s(r["download_ms"]) for r in curl)
    # The body alone, from the answer's head to the end: the server's preparation left out.
    c_body = statistics.median(mib_per_s(r["download_ms"] - r["head_ms"]) for r in client)
    curl_body = statistics.median(mib_per_s(r["download_ms"] - r["head_ms"]) for r in curl)
    stall = statistics.median(r["worst_stall_ms"] for r in client)
    in_transfer = statistics.median(r["worst_stall_in_transfer_ms"] for r in client)
    gap = statistics.median(r["worst_frame_gap_ms"] for r in client)
    return [
        ("PDF download rate", f"{c_rate:.0f} MiB/s", f"{curl_rate:.0f} MiB/s (curl)", f"{100 * c_rate / curl_rate:.0f} %",
         f">= {SHARE_GOAL * 100:.0f} %", c_rate / curl_rate >= SHARE_GOAL),
        ("  of it, the body after the head", f"{c_body:.0f} MiB/s", f"{curl_body:.0f} MiB/s (curl)",
         f"{100 * c_body / curl_body:.0f} %", "", None),
        ("UI worst stall while downloading", f"{stall:.1f} ms", f"max {max(r['worst_stall_ms'] for r in client):.1f} ms",
         "", f"< {STALL_GOAL_MS:.0f} ms", stall < STALL_GOAL_MS),
        ("  of it, from the answer's head on", f"{in_transfer:.1f} ms", "", "", "", None),
        ("longest frame gap while downloading", f"{gap:.1f} ms", "", "", "", None),
    ]


def main():
    bench, server_program, server_config, prepared = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    if not shutil.which("curl"):
        sys.exit("curl is missing")
    global SHADER_CACHE
    with tempfile.TemporaryDirectory() as work:
        SHADER_CACHE = os.path.join(work, "shader-cache")
        media = os.path.join(work, "media")
        make_media(os.path.abspath(prepared), media)
        server = Server(server_program, server_config, media, work, niced=True)
        try:
            rows = measure_open(bench, server.written, rounds)
        finally:
            server.stop()
        server = Server(server_program, server_config, media, work, niced=False)
        try:
            rows += measure_download(bench, server.written, server.origin + "/store/files/" + HANDOUT, rounds)
        finally:
            server.stop()

    print(f"\nrounds: {rounds} (medians); load average {os.getloadavg()[0]:.1f}")
    header = ("measure", "client", "yardstick", "ratio", "goal", "")
    table = [header] + [(*r[:5], "" if r[5] is None else ("met" if r[5] else "MISSED")) for r in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
