#!/usr/bin/env bash
# Starts the real client with a home of its own and checks what a user sees first: the
# window with its Arabic title at the minimum size, the first frame drawn, and the
# settings store made in the documents directory.
set -euo pipefail
client="$1"
home=$(mktemp -d)
log="$home/client.log"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb "$client" >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  grep -q "First frame drawn" "$log" && break
  sleep 0.1
done
grep -q "First frame drawn" "$log" || { echo "no frame drawn"; cat "$log"; exit 1; }
window=$(xdotool search --name "منصة لومينو" | head -n 1)
[ -n "$window" ] || { echo "no window titled منصة لومينو"; exit 1; }
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "950x750" ] || { echo "window is $geometry, not 950x750"; exit 1; }
[ -f "$home/Documents/lumeno_settings.sqlite" ] || { echo "no settings store in the documents directory"; exit 1; }
echo "client started: window 950x750, store in Documents"
