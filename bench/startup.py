#!/usr/bin/env python3
"""Start-up of the client against a bare Qt Quick Controls window, side by side.

Each round starts both programs once (alternating which goes first), each with an empty
home, and takes the time from process start to the first frame drawn (the line "First frame
drawn" on its log) and the peak resident memory. Prints the medians and the ratios.
Run it through scripts/bench-startup.sh, which builds a release build and provides the
display and the session bus.
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

def measure(program):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   QT_QPA_PLATFORM="xcb", QSG_RHI_BACKEND="opengl")
        start = time.perf_counter()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        first_frame = None
        for raw in proc.stderr:
            if b"First frame drawn" in raw:
                first_frame = time.perf_counter() - start
                break
        # Let the window settle, then end it and read its peak memory.
        time.sleep(0.5)
        proc.terminate()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status
        if first_frame is None:
            sys.exit(f"{program} drew no frame")
        return first_frame, usage.ru_maxrss / 1024.0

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
    print(f"bare window: first frame {bt:.3f} s, peak RSS {bm:.1f} MiB")
    print(f"client:      first frame {ct:.3f} s, peak RSS {cm:.1f} MiB")
    print(f"ratio:       time {ct / bt:.2f}x (goal <= 1.25x), RSS {cm / bm:.2f}x (goal <= 1.5x)")

if __name__ == "__main__":
    main()
