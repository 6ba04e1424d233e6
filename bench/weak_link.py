"""A lesson on a weak link: run inside a network namespace whose loopback the caller shapes.

Run by scripts/bench-weak-link.sh (as root, in a network namespace of its own), with the
server already started by this script. For each rate (the loopback shaped with tc's token
bucket) and each lesson (one with variants, one without) it runs the player in fresh
processes and prints:

- the first frame's time from the process's start (median of the rounds), and its limit:
  the unshaped first frame of the same build plus the bytes that the opened variant's start
  needs (the master playlist, the variant's playlist and its first segment), divided by the
  rate; goal: within 1.5x of the limit;
- the bytes fetched before the first frame, by file kind (playlists and segments per variant,
  the test file);
- over the playback (two minutes by default): the lesson's bytes, the read-out's bytes (the
  test file) and their ratio (goal: at most 5 %), the waits for data (goal: none at 2 Mbit/s for
  the lesson with variants, where Auto chooses; the single variant's rate is what it is),
  the variants played, and the read-out's figure against the shaped rate (goal: within 20 %);
- a pause of a minute in the middle of one run: the test file's bytes during it (goal: none).

Arguments: BENCH_PROGRAM SERVER_ORIGIN CONFIG MEDIA_DIR SECONDS ROUNDS [RATES...]
LUMENO_WEAK_LINK_LESSONS: a comma-separated choice of the lessons (default both);
LUMENO_WEAK_LINK_LOG: a file that gets every run's lines.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

program, origin, config, media, seconds, rounds = sys.argv[1:7]
seconds, rounds = float(seconds), int(rounds)
rates = sys.argv[7:] or ["unshaped", "2mbit", "4mbit", "8mbit"]
LESSONS = [("lesson-1", "variants"), ("lesson-3", "single")]
# LUMENO_WEAK_LINK_LESSONS=lesson-1 runs one of them only.
if os.environ.get("LUMENO_WEAK_LINK_LESSONS"):
    LESSONS = [lesson for lesson in LESSONS if lesson[0] in os.environ["LUMENO_WEAK_LINK_LESSONS"].split(",")]
# The player's processes keep their settings in a folder of the run's own, not the user's.
CONFIG_HOME = tempfile.mkdtemp(prefix="lumeno-weak-link-")
ENV = {**os.environ, "QT_QPA_PLATFORM": "xcb", "QSG_RHI_BACKEND": "opengl", "SDL_AUDIODRIVER": "dummy",
       "XDG_CONFIG_HOME": CONFIG_HOME}


def shape(rate):
    subprocess.run(["tc", "qdisc", "del", "dev", "lo", "root"], stderr=subprocess.DEVNULL)
    if rate != "unshaped":
        subprocess.run(["tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", rate, "burst", "32kb",
                        "latency", "2s"], check=True)


def wait_for_a_quiet_link():
    """Until the shaped queue is empty: what a finished run's connections still had on the way
    would otherwise share the link with the next run's start."""
    deadline = time.monotonic() + 15
    quiet_since = None
    while time.monotonic() < deadline:
        shown = subprocess.run(["tc", "-s", "qdisc", "show", "dev", "lo"], capture_output=True, text=True).stdout
        if "backlog 0b" in shown or "tbf" not in shown:
            quiet_since = quiet_since or time.monotonic()
            if time.monotonic() - quiet_since >= 0.5:
                return
        else:
            quiet_since = None
        time.sleep(0.1)


def bits_per_second(rate):
    return None if rate == "unshaped" else float(rate.replace("mbit", "")) * 1e6


def requests_after(seq):
    # Only the run's own: the list goes over the shaped link too, and the whole of it, at
    # first frame, had shared the link with the lesson for seconds.
    with urllib.request.urlopen(f"{origin}/control/requests?after={seq}", timeout=30) as answer:
        listed = json.load(answer)["requests"]
    if listed and listed[0]["seq"] > seq + 1:
        print(f"  (the server's list no longer held {listed[0]['seq'] - seq - 1} of the run's requests: "
              "their bytes are not counted)")
    return [r for r in listed if r["seq"] > seq and not r["path"].startswith("/control/")]


def last_seq():
    with urllib.request.urlopen(f"{origin}/control/requests?after={2**62}", timeout=30) as answer:
        return json.load(answer)["last"]


def kind_of(path):
    """'test file', 'master', or '<variant> playlist' / '<variant> segments'."""
    if path.endswith("/5MB.bin"):
        return "test file"
    parts = path.split("/")
    # /media/hls/<lesson>/index.m3u8 or /media/hls/<lesson>/<variant>/<file>
    if len(parts) == 5:
        return "playlist" if parts[4].endswith(".m3u8") else "segments"
    if len(parts) == 6:
        return parts[4] + (" playlist" if parts[5].endswith(".m3u8") else " segments")
    return path


def by_kind(requests):
    kinds = {}
    for r in requests:
        k = kind_of(r["path"])
        count, size = kinds.get(k, (0, 0))
        kinds[k] = (count + 1, size + r.get("bytes", 0))
    return kinds


def start_bytes(lesson, layout, variant):
    """The bytes the opened variant's start needs: its playlists and its first segment."""
    base = os.path.join(media, "hls", lesson)
    total = os.path.getsize(os.path.join(base, "index.m3u8"))
    folder = base if layout == "single" else os.path.join(base, variant)
    if layout != "single":
        total += os.path.getsize(os.path.join(folder, "index.m3u8"))
    total += os.path.getsize(os.path.join(folder, "segment000.ts"))
    return total


def run(lesson, play_seconds, pause=None):
    """One fresh process: the seconds to its first frame, its lines, the requests it made."""
    url = origin + "/media/hls/" + lesson + "/index.m3u8"
    before = last_seq()
    arguments = [program, config, url, str(play_seconds)]
    if pause:
        arguments += [str(pause[0]), str(pause[1])]
    started = time.monotonic()
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
    first, lines, before_first, marks = None, [], None, {}
    for text in process.stdout:
        if text.startswith("first-frame") and first is None:
            first = time.monotonic() - started
            # What had been asked for by then (the log is written as each answer ends).
            before_first = last_seq()
        kind, _, rest = text.partition(" ")
        if kind in ("paused", "resumed"):
            marks[kind] = last_seq()
        if rest.strip().startswith("{"):
            lines.append((kind, json.loads(rest), time.monotonic() - started))
    process.wait(timeout=60)
    time.sleep(1.5)  # the answers still running when the process ended are logged
    wait_for_a_quiet_link()
    everything = requests_after(before)
    if os.environ.get("LUMENO_WEAK_LINK_LOG"):
        with open(os.environ["LUMENO_WEAK_LINK_LOG"], "a") as log:
            log.write(f"# {lesson} {play_seconds} s\n")
            for kind, data, at in lines:
                log.write(f"{at:7.2f} {kind} {json.dumps(data)}\n")
            for r in everything:
                log.write(f"request {r['seq']} {r['path']} {r['status']} {r.get('bytes')}\n")
    error = process.stderr.read()
    if process.returncode != 0 or first is None:
        sys.exit(f"{lesson}: the player failed ({process.returncode}): {error[-2000:]}")
    early = [r for r in everything if r["seq"] <= before_first]
    during_pause = [r for r in everything if marks.get("paused", 0) < r["seq"] <= marks.get("resumed", 0)]
    return first, lines, early, everything, during_pause


def fmt_kinds(kinds):
    return ", ".join(f"{k}: {n} req {size / 1e6:.2f} MB" for k, (n, size) in sorted(kinds.items())) or "none"


print(f"{program} against {origin}; {rounds} rounds of the first frame, {seconds:.0f} s of playback")
unshaped_first = {}
failures = []
for rate in rates:
    shape(rate)
    bps = bits_per_second(rate)
    print(f"\n== {rate} ==")
    for lesson, layout in LESSONS:
        firsts, early_sets = [], []
        for _ in range(rounds):
            first, _, early, _, _ = run(lesson, 0)
            firsts.append(first)
            early_sets.append(early)
        first = statistics.median(firsts)
        if rate == "unshaped":
            unshaped_first[lesson] = first
        early = early_sets[firsts.index(sorted(firsts)[len(firsts) // 2])]
        opened = next((kind_of(r["path"]).split()[0] for r in early if kind_of(r["path"]).endswith(" segments")),
                      "360p")
        print(f"{lesson} ({layout})")
        line = f"  first frame: median {first:.2f} s of {', '.join(f'{f:.2f}' for f in firsts)}"
        if bps and lesson in unshaped_first:
            need = start_bytes(lesson, layout, opened)
            limit = unshaped_first[lesson] + need * 8 / bps
            ratio = first / limit
            line += f"; limit {limit:.2f} s ({need / 1e3:.0f} kB at {rate}): {ratio:.2f}x (goal: within 1.5x)"
            if ratio > 1.5:
                failures.append(f"{rate} {lesson}: first frame {ratio:.2f}x its limit")
        print(line)
        print(f"  fetched by the first frame: {fmt_kinds(by_kind(early))}")
        if layout == "variants":
            others = {k for k in by_kind(early) if k.endswith(" segments") or k.endswith(" playlist")}
            if len({k.split()[0] for k in others}) > 1:
                failures.append(f"{rate} {lesson}: more than one variant fetched before the first frame")
        if seconds <= 0:
            continue
        # Playback, with a pause of a minute in the middle of the lesson with variants at 2 Mbit/s.
        pause = (seconds / 2, 60) if (rate == "2mbit" and layout == "variants") else None
        _, lines, _, everything, during_pause = run(lesson, seconds, pause)
        kinds = by_kind(everything)
        probe_bytes = kinds.get("test file", (0, 0))[1]
        lesson_bytes = sum(size for k, (_, size) in kinds.items() if k != "test file")
        summary = next(data for kind, data, _ in lines if kind == "summary")
        ratio = probe_bytes / lesson_bytes if lesson_bytes else 0
        print(f"  {seconds:.0f} s of playback: lesson {lesson_bytes / 1e6:.1f} MB, read-out {probe_bytes / 1e6:.2f} MB"
              f" ({ratio * 100:.1f} %, goal: at most 5 %)")
        print(f"    by file: {fmt_kinds(kinds)}")
        print(f"    waits for data: {summary['waits']} ({summary['waitSeconds']:.1f} s), "
              f"{summary['waitsAfterSwitch']} right after a change of variant; played {summary['played']}; "
              f"the picture stood still {summary['frozenSeconds']:.1f} s in all, {summary['longestFrozen']:.1f} s "
              f"at the longest")
        if ratio > 0.05:
            failures.append(f"{rate} {lesson}: the read-out took {ratio * 100:.1f} % of the lesson's bytes")
        if rate == "2mbit" and layout == "variants" and summary["waits"] - summary["waitsAfterSwitch"] > 0:
            failures.append(f"{rate} {lesson}: {summary['waits']} waits for data")
        figure = summary["mbps"]
        if figure is None:
            print("    read-out: no figure")
            if bps:
                failures.append(f"{rate} {lesson}: no figure")
        else:
            text = f"    read-out: {figure:.2f} Mbps, first after {summary['firstFigureAt']:.1f} s"
            if bps:
                measured = figure * 1048576
                off = measured / bps - 1
                text += f"; {off * 100:+.0f} % of the shaped rate (goal: within 20 %)"
                if abs(off) > 0.2 and rate in ("2mbit", "8mbit"):
                    failures.append(f"{rate} {lesson}: figure {off * 100:+.0f} % off")
                # What the read-out showed 15 s after the first frame, and every figure it showed.
                ticks = [data for kind, data, _ in lines if kind == "tick"]
                at15 = next((d["mbps"] for d in ticks if d["t"] >= 15), None)
                shown = sorted({round(d["mbps"], 2) for d in ticks if d["mbps"] is not None})
                if at15 is not None:
                    off15 = at15 * 1048576 / bps - 1
                    text += f"; at 15 s {at15:.2f} Mbps ({off15 * 100:+.0f} %)"
                    if abs(off15) > 0.2 and rate in ("2mbit", "8mbit"):
                        failures.append(f"{rate} {lesson}: figure 15 s after the first frame {off15 * 100:+.0f} % off")
                if shown:
                    text += f"; figures shown from {shown[0]:.2f} to {shown[-1]:.2f} Mbps"
                if summary["firstFigureAt"] > 15 and rate in ("2mbit", "8mbit"):
                    failures.append(f"{rate} {lesson}: first figure {summary['firstFigureAt']:.1f} s after the first frame")
            print(text)
        if rate == "8mbit" and layout == "variants":
            # The seconds from the first frame to the first tick that saw 720p play.
            reached = next((data["t"] for kind, data, _ in lines if kind == "tick" and data["height"] == 720), None)
            if reached is None:
                failures.append("8mbit: Auto never reached 720p")
                print("    Auto never reached 720p")
            else:
                print(f"    720p {reached:.0f} s after the first frame (goal: within 15 s)")
                if reached > 15:
                    failures.append(f"8mbit: 720p only {reached:.0f} s after the first frame")
        if pause:
            paused = next(t for kind, _, t in lines if kind == "paused")
            resumed = next(t for kind, _, t in lines if kind == "resumed")
            sent = by_kind(during_pause).get("test file", (0, 0))
            print(f"    paused for a minute ({paused:.0f} to {resumed:.0f} s of the process): test file "
                  f"{sent[0]} requests, {sent[1] / 1e6:.2f} MB (goal: none)")
            if sent[0]:
                failures.append(f"{rate} {lesson}: the test file was fetched while paused")
shape("unshaped")
print()
if failures:
    print("goals missed:\n  " + "\n  ".join(failures))
else:
    print("every goal met")
