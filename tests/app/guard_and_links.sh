#!/usr/bin/env bash
# The running client as other processes reach it: a second launch with a link hands the
# link over and ends, and the screen-capture guard's sender blanks and un-blanks the window.
set -euo pipefail
client="$1"
sender="$2"
home=$(mktemp -d)
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
mkdir -m 700 "$XDG_RUNTIME_DIR"
log="$home/client.log"
"$client" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; grep -v '^[│┌└├]' "$log" | tail -n 30; exit 1; }
for _ in $(seq 1 100); do grep -q "First frame drawn" "$log" && break; sleep 0.1; done
grep -q "First frame drawn" "$log" || fail "no frame drawn"

# Fills in the mean brightness of the client's window (0 is black).
brightness() {
  local window
  window=$(xdotool search --name "منصة لومينو" | head -n 1)
  import -window "$window" "$home/shot.png"
  convert "$home/shot.png" -format "%[fx:mean]" info:
}

# A second launch without a link raises and activates the running window, and ends.
window=$(xdotool search --name "منصة لومينو" | head -n 1)
timeout 10 "$client" || fail "the second launch without a link did not end by itself"
for _ in $(seq 1 50); do grep -q "A second launch raised the window" "$log" && break; sleep 0.1; done
grep -q "A second launch raised the window" "$log" || fail "a second launch did not raise the window"
for _ in $(seq 1 50); do [ "$(xdotool getwindowfocus)" = "$window" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$window" ] || fail "the window did not take the focus"

timeout 10 "$client" "lumeno://open#/dektop-nav" || fail "the second launch did not end by itself"
for _ in $(seq 1 50); do grep -q 'Opening "/dektop-nav"' "$log" && break; sleep 0.1; done
grep -q 'Opening "/dektop-nav"' "$log" || fail "the link did not open /dektop-nav in the running client"

timeout 10 "$client" "lumeno://open#/no-such-route" || fail "the second launch did not end by itself"
for _ in $(seq 1 50); do grep -q "A deep link naming no route was ignored: lumeno://open#/no-such-route" "$log" && break; sleep 0.1; done
grep -q "A deep link naming no route was ignored: lumeno://open#/no-such-route" "$log" || fail "an unknown route was not reported"
timeout 10 "$client" "lumeno://open#/dektop-course-videos"
for _ in $(seq 1 50); do grep -q 'needs an argument' "$log" && break; sleep 0.1; done
grep -q 'needs an argument' "$log" || fail "a route that needs an argument was not refused"

before=$(brightness)
"$sender" hideApp || fail "the sender could not reach the client"
sleep 0.5
hidden=$(brightness)
[ "$hidden" = "0" ] || fail "the window is not black while hidden ($hidden)"
grep -q 'Replacing every route by "/blankPage"' "$log" || fail "the blank page did not replace the routes"
"$sender" showApp || fail "the sender could not reach the client"
sleep 0.8
shown=$(brightness)
awk -v s="$shown" 'BEGIN { exit !(s > 0.5) }' || fail "the cover did not go away ($shown)"

# The blank page stays: a link cannot take the window past it.
opened=$(grep -c 'Opening "/dektop-nav"' "$log" || true)
timeout 10 "$client" "lumeno://open#/dektop-nav" || fail "the second launch did not end by itself"
for _ in $(seq 1 50); do grep -q "while the screen-capture guard's page is up was ignored" "$log" && break; sleep 0.1; done
grep -q "while the screen-capture guard's page is up was ignored" "$log" || fail "a link was not refused under the blank page"
[ "$(grep -c 'Opening "/dektop-nav"' "$log" || true)" = "$opened" ] || fail "a link opened the shell over the blank page"
echo "links and guard reach the running client (brightness $before -> $hidden -> $shown)"
