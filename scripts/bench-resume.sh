#!/usr/bin/env bash
# Measures a PDF download that survives a broken connection: a 50 MiB file from the local
# platform server, its answer broken off (a reset) at 30 % and again at 70 % of the file,
# against the same download unbroken, in turns within one run. Both are sent at the same
# rate, as a real line sends them (loopback alone would make the download take a tenth of a
# second, and the back-off every real line waits the whole of it). Prints the time to the
# whole file (median, goal: within 1.15x of the unbroken one) and the bytes the server sent
# in all against the file's size (goal: at most 1 % more), and checks each file's digest.
#
# Arguments: rounds (default 3) and the line's rate in bytes per second (default 4000000,
# 32 Mbit/s). LUMENO_BUILD_DIR: the build to use (default build-release, built here as a
# release build); LUMENO_BENCH_NO_BUILD=1 skips the build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build-release}"
rounds="${1:-3}"
rate="${2:-4000000}"

if [ -z "${LUMENO_BENCH_NO_BUILD:-}" ]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMENO_BUILD_TYPE:-Release}" \
    -DLUMENO_BUILD_TESTS=OFF -DLUMENO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --parallel --target lumeno_server bench_resume
fi

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/media/pdf" "$work/documents"
# Bytes that do not compress, made once per run.
head -c $((50 * 1024 * 1024)) /dev/urandom >"$work/media/pdf/bench-50mib.pdf"
"$build/server/lumeno-server" --config "$here/config/lumeno.json" --port 0 --media "$work/media" \
  --exit-with-parent >"$work/server.log" 2>&1 &
pid=$!
origin="$("$here/scripts/server-origin.sh" "$work/server.log")"

python3 - "$build/bench/bench_resume" "$origin" "$work" "$rounds" "$rate" <<'PY'
import hashlib, json, statistics, subprocess, sys, time, urllib.request
program, origin, work, rounds, rate = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
name = "bench-50mib.pdf"
path = f"{work}/media/pdf/{name}"
size = len(open(path, "rb").read())
digest = hashlib.sha256(open(path, "rb").read()).hexdigest()

def control(method, route, body=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(origin + route, data=data, method=method)
    with urllib.request.urlopen(request) as answer:
        return json.load(answer)

def requests_after(seq):
    for _ in range(100):
        listed = control("GET", "/control/requests")
        if listed["unlogged"] == 0:
            return [r for r in listed["requests"] if r["seq"] > seq and name in r["path"]]
        time.sleep(0.05)
    sys.exit("bench-resume: the server's list does not settle")

def last_seq():
    listed = control("GET", "/control/requests")["requests"]
    return listed[-1]["seq"] if listed else 0

rules = {
    "unbroken": [{"path": name, "rate": rate, "times": 1}],
    "broken": [{"path": name, "rate": rate, "cut": True, "after_bytes": size * 3 // 10, "times": 1},
               {"path": name, "rate": rate, "cut": True, "after_bytes": size * 7 // 10 - size * 3 // 10, "times": 1},
               {"path": name, "rate": rate, "times": 1}],
}
times = {mode: [] for mode in rules}
sent = {mode: [] for mode in rules}
answers = {mode: [] for mode in rules}
for round in range(rounds):
    for mode in (("unbroken", "broken") if round % 2 == 0 else ("broken", "unbroken")):
        control("DELETE", "/control/faults")
        control("POST", "/control/faults", rules[mode])
        before = last_seq()
        out = subprocess.run([program, f"{origin}/store/files/{name}", f"{work}/documents"], capture_output=True,
                             text=True, timeout=600)
        fields = out.stdout.split()
        if out.returncode != 0 or len(fields) < 6:
            sys.exit(f"bench-resume: {mode} failed: {out.stderr[-2000:]}")
        if int(fields[3]) != size or fields[5] != digest:
            sys.exit(f"bench-resume: {mode} saved another file than the server's")
        listed = requests_after(before)
        times[mode].append(int(fields[1]))
        sent[mode].append(sum(r["bytes"] for r in listed))
        answers[mode].append([r["status"] for r in listed])
control("DELETE", "/control/faults")
print(f"a {size / 1048576:.0f} MiB PDF at {rate * 8 / 1e6:.0f} Mbit/s, {rounds} rounds; every file byte for byte the server's")
for mode in rules:
    t = times[mode]
    print(f"  {mode:9s} median {statistics.median(t):7.0f} ms  runs {t}  answers {answers[mode][0]}")
ratio = statistics.median(times["broken"]) / statistics.median(times["unbroken"])
print(f"  broken twice / unbroken (medians): {ratio:.3f}x  (goal: within 1.15x)")
extra = max(sent["broken"]) / size
print(f"  bytes sent for the broken download: {max(sent['broken'])} of {size} ({(extra - 1) * 100:+.3f} %)  (goal: at most +1 %)")
PY
