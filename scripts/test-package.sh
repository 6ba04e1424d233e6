#!/usr/bin/env bash
# The Debian package as a student gets it: built by scripts/package.sh, its contents and
# metadata checked (dpkg-deb, desktop-file-validate, appstreamcli, lintian), installed with
# apt-get, started from /usr/bin under the test session's display against the local
# server, handed a lumeno: link through xdg-open, then removed without a trace.
#
# It packages the build directory the tests ran on (LUMENO_BUILD_DIR, default build/)
# instead of compiling a release build: what is tested here is the package, not the
# compiler. scripts/package.sh alone makes the release package.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

if [ -z "${LUMENO_IN_TEST_SESSION:-}" ]; then
  exec "$here/scripts/with-test-session.sh" "$0" "$@"
fi

work=$(mktemp -d)
installed=0
client_pid=""
server_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get remove --purge -y -qq lumeno-desktop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work/client.log" "$work/link.log"; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; grep -v '^[│┌└├]' "$log" | tail -n 20; }
  done
  exit 1
}
step() { echo "package: $*"; }

deb=$(LUMENO_BUILD_DIR="$build" "$here/scripts/package.sh" 2>"$work/package.log") || { cat "$work/package.log"; fail "scripts/package.sh failed"; }
version=$(sed -n 's/^project(lumeno VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ "$(basename "$deb")" = "lumeno-desktop_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected package name: $deb"
step "built $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# What is in it, and what is not.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/lumeno-desktop /usr/bin/lumeno-screen-privacy /usr/share/lumeno-desktop/lumeno.json \
    /usr/share/applications/lumeno-desktop.desktop /usr/share/icons/hicolor/scalable/apps/lumeno-desktop.svg \
    /usr/share/metainfo/example.lumeno.desktop.metainfo.xml /usr/share/doc/lumeno-desktop/copyright \
    /usr/share/doc/lumeno-desktop/changelog.gz /usr/share/man/man1/lumeno-desktop.1.gz; do
  grep -qx "$path" "$work/contents" || fail "$path is missing from the package"
done
for size in 16 24 32 48 64 128 256 512; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/lumeno-desktop.png" "$work/contents" || fail "no ${size}px icon"
done
if grep -E 'tst_|bench|lumeno-server|/media/|\.m3u8$' "$work/contents"; then
  fail "the package holds test, benchmark or server files"
fi
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libmpv2 libqt6sql6-sqlite libsecret-1-0 qml6-module-qtquick-controls qml6-module-qt5compat-graphicaleffects \
    libqt6quick6 libqt6keychain1; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Its metadata, by the distribution's own checkers.
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/lumeno-desktop.desktop" || fail "desktop-file-validate"
grep -qx "StartupWMClass=lumeno-desktop" "$work/root/usr/share/applications/lumeno-desktop.desktop" || fail "no StartupWMClass"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/example.lumeno.desktop.metainfo.xml" || fail "appstreamcli validate"
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
step "contents and metadata checked"

# Installed as a student installs it.
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
installed=1
[ -x /usr/bin/lumeno-desktop ] || fail "no /usr/bin/lumeno-desktop after the install"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
[ "$(xdg-mime query default x-scheme-handler/lumeno)" = "lumeno-desktop.desktop" ] || fail "lumeno: links do not go to the client"
step "installed; lumeno: links go to lumeno-desktop.desktop"

# Started from the menu's command against the local server, it shows its window.
export LUMENO_CLIENT_CONFIG="$work/local.json" LUMENO_SERVER_LOG="$work/server.log" LUMENO_SERVER_PORT=0
LUMENO_BUILD_DIR="$build" "$here/scripts/start-server.sh" --exit-with-parent >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do [ -f "$LUMENO_CLIENT_CONFIG" ] && break; sleep 0.1; done
[ -f "$LUMENO_CLIENT_CONFIG" ] || fail "the local server did not start"
QT_QPA_PLATFORM=xcb /usr/bin/lumeno-desktop --config "$LUMENO_CLIENT_CONFIG" >"$work/client.log" 2>&1 &
client_pid=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --name '^منصة لومينو$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled منصة لومينو"
xprop -id "$window" WM_CLASS | grep -q '"lumeno-desktop", "lumeno-desktop"' || fail "the window's class is not lumeno-desktop"
step "the installed client shows its window"

# A link opened through the desktop reaches the running client.
link="lumeno://open#/no-such-route"
QT_QPA_PLATFORM=xcb timeout 20 xdg-open "$link" >"$work/link.log" 2>&1 || fail "xdg-open $link"
for _ in $(seq 1 100); do grep -q "A deep link naming no route was ignored: $link" "$work/client.log" && break; sleep 0.1; done
grep -q "A deep link naming no route was ignored: $link" "$work/client.log" || fail "the running client did not receive the link"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended"
kill "$client_pid"
wait "$client_pid" 2>/dev/null || true
client_pid=""
step "xdg-open handed a lumeno: link to the running client"

# Removed, it leaves nothing behind.
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get remove --purge -y -qq lumeno-desktop >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=0
dpkg-query -W -f='${Status}' lumeno-desktop 2>/dev/null | grep -q "install ok installed" && fail "still installed after the removal"
while read -r path; do
  [ -z "$path" ] && continue
  [ -d "$work/root$path" ] && continue # shared folders such as /usr/share/icons stay
  [ -e "$path" ] && fail "$path is left after the removal"
done <"$work/contents"
[ -d /usr/share/lumeno-desktop ] && fail "/usr/share/lumeno-desktop is left after the removal"
[ -d /usr/share/doc/lumeno-desktop ] && fail "/usr/share/doc/lumeno-desktop is left after the removal"
[ "$(xdg-mime query default x-scheme-handler/lumeno)" = "" ] || fail "lumeno: links still name the client"
step "removed; nothing of it is left"
echo "package: passed"
