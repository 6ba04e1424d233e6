#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own D-Bus session bus with an
# unlocked keyring (the credential store that keeps the access token), and a virtual
# X display with OpenGL (Mesa), so windows and video can be drawn for real.
set -euo pipefail
if [ -z "${LUMENO_IN_TEST_SESSION:-}" ]; then
  export LUMENO_IN_TEST_SESSION=1
  session_home=$(mktemp -d)
  trap 'rm -rf "$session_home"' EXIT
  # Settings and caches of the session's own too: a test never reads what the user (or another
  # run beside it) saved.
  export XDG_DATA_HOME="$session_home/data" XDG_RUNTIME_DIR="$session_home/run" \
    XDG_CONFIG_HOME="$session_home/config" XDG_CACHE_HOME="$session_home/cache"
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  # The client follows the desktop's proxy; the tests talk to servers on loopback and start
  # a proxy of their own where they mean one.
  unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
  status=0
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@" || status=$?
  exit "$status"
fi

printf 'lumeno-session' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
# The daemon takes the secrets name on the bus a moment after it returns.
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.05
done
exec "$@"
