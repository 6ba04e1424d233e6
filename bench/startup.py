#!/usr/bin/env python3
"""Start-up of the client against a bare Qt Quick Controls window, side by side.

Each round starts both programs once (alternating which goes first), each with an empty
home, and takes the time from process start to the first frame that draws the login form
with its text (the line "Login form drawn" on its log), less the client's sign-in gate wait
(the line "Sign-in gate waited N ms"), and the peak resident memory after that frame. The
bare window is a Label, a TextField and a Button in the client's typeface. Prints the
medians and the ratios.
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
import time

def measure(program):
    """Seconds from process start to the first frame with the login form drawn, less the
    sign-in gate's deliberate wait, and the peak resident memory (MiB) just after it."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")
        start = time.perf_counter()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # A program that never draws its form is ended, and the benchmark fails below.
        watchdog = threading.Timer(60, proc.kill)
        watchdog.start()
        drawn = None
        waited = 0.0
        for raw in proc.stderr:
            found = re.search(rb"Sign-in gate waited (\d+) ms", raw)
            if found:
                waited = int(found.group(1)) / 1000.0
            if b"Login form drawn" in raw:
                drawn = time.perf_counter() - start - waited
                break
        if drawn is None:
            watchdog.cancel()
            proc.kill()
            proc.wait()
            sys.exit(f"{program} never drew its login form")
        # The memory is read once the form has settled (its fade-in is over), then the
        # program ends.
        time.sleep(0.5)
        with open(f"/proc/{proc.pid}/status") as status:
            peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        watchdog.cancel()
        proc.terminate()
        proc.wait()
        return drawn, peak / 1024.0

def main():
    client, bare = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    results = {client: [], bare: []}
    measure(client), measure(bare)  # warm the file cache
    for i in range(rounds):
        order = (client, bare) if i % 2 == 0 else (bare, client)
        for program in order:
            results[program].append(measure(program))
    def summary(program):
        times = [t for t, _ in results[program]]
        rss = [m for _, m in results[program]]
        return statistics.median(times), statistics.median(rss)
    ct, cm = summary(client)
    bt, bm = summary(bare)
    print(f"rounds: {rounds}")
    print(f"bare window: login form drawn {bt:.3f} s, peak RSS {bm:.1f} MiB")
    print(f"client:      login form drawn {ct:.3f} s (less the gate's wait), peak RSS {cm:.1f} MiB")
    print(f"ratio:       time {ct / bt:.2f}x (goal <= 1.25x), RSS {cm / bm:.2f}x (goal <= 1.3x)")

if __name__ == "__main__":
    main()
