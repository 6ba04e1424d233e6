#!/usr/bin/env bash
# The lesson streams through the desktop's proxy: the player demo plays a lesson of the local
# platform server with http_proxy naming a real proxy (Debian's tinyproxy) on loopback; every
# request the server lists for the lesson (the master playlist read by the player, the
# variant's playlist and the segments fetched by mpv) is in the proxy's log. With no_proxy
# naming the server, none goes through it.
# Arguments: the player demo, the server, scripts/prepare-media.sh.
set -euo pipefail
demo="$1" server="$2" prepare="$3"
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
command -v tinyproxy >/dev/null || { echo "stream_proxy: tinyproxy is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
LUMENO_MEDIA_SECONDS=6 "$prepare" "$work/media" >/dev/null
"$server" --api-key stream-proxy-key-01 --port 0 --media "$work/media" --write-config "$work/client.json" \
  --exit-with-parent >"$work/server.log" 2>&1 &
pids+=($!)
origin=""
for _ in $(seq 1 100); do
  origin="$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -1 | sed 's/listening on //' || true)"
  [ -n "$origin" ] && break
  sleep 0.05
done
[ -n "$origin" ] || { cat "$work/server.log" >&2; exit 1; }
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
printf 'Port %s\nListen 127.0.0.1\nTimeout 60\nLogFile "%s"\nLogLevel Connect\nMaxClients 50\n' \
  "$port" "$work/proxy.log" >"$work/tinyproxy.conf"
tinyproxy -d -c "$work/tinyproxy.conf" >"$work/tinyproxy.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q 'Reloading config file finished' "$work/proxy.log" 2>/dev/null && break
  sleep 0.05
done

play() { # extra environment for the demo
  env "$@" QT_QPA_PLATFORM=xcb QSG_RHI_BACKEND=opengl SDL_AUDIODRIVER=dummy \
    "$demo" --config "$work/client.json" --screenshot "$work/shot.png" --after 1500 >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log" >&2; echo "stream_proxy: the player demo failed" >&2; exit 1; }
}
check() { # through | straight, the server's last running number before the run
  python3 - "$origin" "$work/proxy.log" "$1" "$2" "$3" <<'PY'
import json, re, sys, time, urllib.request
origin, log, expect, since, skip = sys.argv[1:]
for _ in range(100):
    listed = json.load(urllib.request.urlopen(origin + "/control/requests"))
    if listed["unlogged"] == 0:
        break
    time.sleep(0.05)
served = [f'{r["method"]} {origin}{r["target"]}' for r in listed["requests"]
          if r["path"].startswith("/media/hls/") and r["seq"] > int(since)]
proxied = re.findall(r"Request \(file descriptor \d+\): (\S+ \S+) HTTP", open(log).read())
if len(served) < 3:
    sys.exit(f"stream_proxy: the lesson was hardly fetched: {served}")
if expect == "through":
    missing = [s for s in served if s not in proxied]
    if missing:
        sys.exit(f"stream_proxy: not through the proxy: {missing}")
    print(f"stream_proxy: all {len(served)} requests of the lesson went through the proxy")
else:
    if any(p.split()[1].startswith(origin + "/media/") for p in proxied[int(skip):]):
        sys.exit("stream_proxy: no_proxy names the server, yet the proxy passed requests")
    print(f"stream_proxy: no_proxy: all {len(served)} requests went straight")
PY
}
last_seq() {
  curl -s "$origin/control/requests" | python3 -c 'import json, sys; r = json.load(sys.stdin)["requests"]; print(r[-1]["seq"] if r else 0)'
}
proxy_lines() { grep -c 'Request (file descriptor' "$work/proxy.log" || true; }
since="$(last_seq)"
play no_proxy= NO_PROXY= "http_proxy=http://127.0.0.1:$port"
check through "$since" 0
since="$(last_seq)"
skip="$(proxy_lines)"
play "http_proxy=http://127.0.0.1:$port" "no_proxy=127.0.0.1"
check straight "$since" "$skip"
