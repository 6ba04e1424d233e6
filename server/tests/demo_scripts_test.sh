#!/usr/bin/env bash
# The demo's scripts: scripts/start-server.sh starts the server on its port (or on a free
# one when that port is taken) and writes the client configuration; the real client,
# started with that configuration, talks to the server: its first request (the review
# flag) is answered 200, so the addresses and the API key match.
set -euo pipefail
server="$1"
client="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export LUMENO_BUILD_DIR="$(cd "$(dirname "$server")/.." && pwd)"
export LUMENO_MEDIA_DIR="$work/media"
mkdir -p "$LUMENO_MEDIA_DIR"

# Starts the server through the script; sets $config to its client configuration.
start() {
  local name="$1" port="$2"
  config="$work/$name.json"
  LUMENO_SERVER_PORT="$port" LUMENO_CLIENT_CONFIG="$config" LUMENO_SERVER_LOG="$work/$name.log" \
    "$here/scripts/start-server.sh" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -f "$config" ] && return 0; sleep 0.1; done
  fail "$name: no client configuration written: $(cat "$work/$name.log" 2>/dev/null)"
}
field() { sed -n "s/.*\"$1\": \"\\([^\"]*\\)\".*/\\1/p" "$2"; }

start first 0
first_config="$config"
first_origin="$(field webOrigin "$first_config")"
first_port="${first_origin##*:}"
[ "$(field apiKey "$first_config")" = "$(field apiKey "$here/config/lumeno.json")" ] || fail "the API key is not the shipped one"
[ "$(field apiBaseUrl "$first_config")" = "$first_origin/api/development/" ] || fail "the API base is not the server's"
[ "$(field speedTestUrl "$first_config")" = "$first_origin/5MB.bin" ] || fail "the speed-test address is not the server's"
[ "$(stat -c %a "$first_config")" = 600 ] || fail "the configuration, which holds the API key, is readable by others"

# The port is taken now: the second server goes elsewhere.
start second "$first_port"
second_config="$config"
second_origin="$(field webOrigin "$second_config")"
[ "$second_origin" != "$first_origin" ] || fail "two servers on one port"
grep -q "port $first_port is taken" "$work/second.log" || fail "the taken port was not reported"
key="$(field apiKey "$second_config")"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "x-api-key: $key" "$second_origin/api/development/is-in-review")" = 200 ] \
  || fail "the second server does not answer"

home="$work/home"
mkdir -p "$home/Documents"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$client" --config "$second_config" >"$work/client.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do
  if curl -s "$second_origin/control/requests" | grep -q '"path":"/api/development/is-in-review","target":"/api/development/is-in-review","status":200'; then
    echo "the client talked to the server started by the demo's script"
    exit 0
  fi
  sleep 0.1
done
echo "client log:"; tail -40 "$work/client.log"
fail "the client's review request never reached the server"
