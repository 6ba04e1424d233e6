#!/usr/bin/env python3
"""Start-up of the client against a bare Qt Quick Controls window, side by side.

Each round starts both programs once (alternating which goes first), each with an empty
home, and takes the time from process start to the first frame that draws the login form
with its text and its pictures (the line "Login form drawn" on its log), less the client's
sign-in gate wait (the line "Sign-in gate waited N ms"), and the peak resident memory after
that frame. The
bare window is a Label, a TextField and a Button in the client's typeface. Prints the
medians and the ratios.

With a local platform server (--server, --server-config, --server-media, --store-probe), a
second figure:
with a token stored beforehand, from process start to the first frame that draws the
signed-in home (the line "Signed-in home drawn"), as it stands and less the gate's wait.
Run it through scripts/bench-startup.sh, which builds a release build and provides the
display and the session bus.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import json
import time
import urllib.request

def fresh_env(home):
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"),
                QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")

def wait_line(proc, line, program):
    """Seconds since start at the log's line, and the gate's wait in seconds; the program is
    ended when it never writes the line (or writes the login form's instead)."""
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    waited = 0.0
    try:
        for raw in proc.stderr:
            found = re.search(rb"Sign-in gate waited (\d+) ms", raw)
            if found:
                waited = int(found.group(1)) / 1000.0
            if line in raw:
                return time.perf_counter(), waited
            if line != b"Login form drawn" and b"Login form drawn" in raw:
                break
    finally:
        watchdog.cancel()
    proc.kill()
    proc.wait()
    sys.exit(f"{program} never wrote {line.decode()!r}")

def measure(command):
    """Seconds from process start to the first frame with the login form drawn, less the
    sign-in gate's deliberate wait; the peak resident memory (MiB) just after it; and the
    seconds to that frame with the wait."""
    with tempfile.TemporaryDirectory() as home:
        start = time.perf_counter()
        proc = subprocess.Popen(command, env=fresh_env(home), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        at, waited = wait_line(proc, b"Login form drawn", " ".join(command))
        drawn = at - start - waited
        # The memory is read once the form has settled (its fade-in is over), then the
        # program ends.
        time.sleep(0.5)
        with open(f"/proc/{proc.pid}/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        proc.terminate()
        proc.wait()
        return drawn, peak / 1024.0, at - start

class Server:
    """The local platform server, with the client's configuration it writes."""
    def __init__(self, program, config, media, work):
        self.written = os.path.join(work, "client.json")
        self.log = open(os.path.join(work, "server.log"), "wb")
        # Niced: it stands in for a remote machine.
        self.proc = subprocess.Popen(["nice", "-n", "10", program, "--config", config, "--port", "0",
                                      "--write-config", self.written, "--exit-with-parent"]
                                     + (["--media", media] if media else []), stdout=self.log, stderr=subprocess.STDOUT)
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

    def log_in(self):
        body = json.dumps({"username": "791111111", "password": "lumeno2026", "country_code": "962"}).encode()
        request = urllib.request.Request(self.client["apiBaseUrl"] + "login", data=body, method="POST",
                                         headers={"Content-Type": "application/json",
                                                  "x-api-key": self.client["apiKey"]})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)["data"]["token"]

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.log.close()

def measure_signed_in(client, server, probe):
    """Seconds from process start to the first frame of the signed-in home, as it stands and
    less the gate's wait, with a token stored beforehand."""
    with tempfile.TemporaryDirectory() as home:
        env = fresh_env(home)
        documents = os.path.join(home, "Documents")
        os.makedirs(documents)
        subprocess.run([probe, documents, "set-token", server.log_in()], env=env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL)
        start = time.perf_counter()
        proc = subprocess.Popen([client, "--config", server.written], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        at, waited = wait_line(proc, b"Signed-in home drawn", client)
        proc.terminate()
        proc.wait()
        return at - start, at - start - waited

def option(name):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else None

def main():
    client, bare = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 and not sys.argv[3].startswith("--") else 10
    # With --bare-picture, also the bare window with the gate's logo: a figure beside the
    # goal, what one picture on the first screen costs by itself.
    commands = {"client": [client], "bare": [bare]}
    if "--bare-picture" in sys.argv:
        commands["picture"] = [bare, "--picture"]
    results = {side: [] for side in commands}
    for command in commands.values():
        measure(command)  # warm the file cache
    sides = list(commands)
    for i in range(rounds):
        for side in sides[i % len(sides):] + sides[:i % len(sides)]:
            results[side].append(measure(commands[side]))
    def summary(side):
        times = [t for t, _, _ in results[side]]
        rss = [m for _, m, _ in results[side]]
        return statistics.median(times), statistics.median(rss)
    ct, cm = summary("client")
    bt, bm = summary("bare")
    # The gate prepares the login screen's drawing while it waits, so the figure less the
    # wait is only fair beside the whole time, which shows the same gain.
    whole = statistics.median(w for _, _, w in results["client"])
    print(f"rounds: {rounds}")
    print(f"bare window: login form drawn {bt:.3f} s, peak RSS {bm:.1f} MiB")
    print(f"client:      login form drawn {ct:.3f} s (less the gate's wait; {whole:.3f} s with it), peak RSS {cm:.1f} MiB")
    print(f"ratio:       time {ct / bt:.2f}x (goal <= 1.25x), RSS {cm / bm:.2f}x (goal <= 1.3x)")
    if "picture" in results:
        pt, pm = summary("picture")
        print(f"bare window with the gate's logo: drawn {pt:.3f} s ({pt / bt:.2f}x the bare window), "
              f"peak RSS {pm:.1f} MiB; the client is {ct / pt:.2f}x that")
    if option("--server"):
        with tempfile.TemporaryDirectory() as work:
            server = Server(option("--server"), option("--server-config"), option("--server-media"), work)
            try:
                measure_signed_in(client, server, option("--store-probe"))  # warm the server
                runs = [measure_signed_in(client, server, option("--store-probe")) for _ in range(rounds)]
            finally:
                server.stop()
        whole = statistics.median(t for t, _ in runs)
        less = statistics.median(t for _, t in runs)
        # With a token the gate does not wait; a wait, if one shows, is given apart.
        wait = f" ({less:.3f} s less the gate's wait)" if less != whole else ""
        print(f"signed in:   with a stored token, signed-in home drawn {whole:.3f} s{wait}, against the local server")

if __name__ == "__main__":
    main()
