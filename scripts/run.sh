#!/usr/bin/env bash
# The demo: installs what is missing, builds what it runs (the client, the local platform
# server and the lesson player's demo; not the tests and benchmarks), prepares the media,
# starts the server and starts the client configured to talk to it; closing the client
# stops the server. The server's console is shown here and kept in <build>/server.log; the
# one-time codes of password resets stand out on lines of their own.
#
#   scripts/run.sh [--client-log FILE] [client arguments]
#
# --client-log FILE (or LUMENO_CLIENT_LOG=FILE) sends the client's own log (its debug boxes)
# to FILE, so this terminal shows only the server's console.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

client_log="${LUMENO_CLIENT_LOG:-}"
client_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --client-log) [ $# -ge 2 ] || { echo "run: --client-log needs a file" >&2; exit 2; }
                  client_log="$2"; shift 2 ;;
    --client-log=*) client_log="${1#--client-log=}"; shift ;;
    *) client_args+=("$1"); shift ;;
  esac
done

# The client is a window: without a display Qt would only abort. Said before any work.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
run: there is no display to open the client's window on (DISPLAY and WAYLAND_DISPLAY are unset).
Run it from a desktop session, or inside a virtual display, for example:
  xvfb-run -a -s "-screen 0 1920x1080x24" scripts/run.sh
(apt-get install xvfb provides xvfb-run; scripts/setup.sh installs it.)
TEXT
  exit 1
fi

"$here/scripts/setup.sh"
"$here/scripts/build.sh" lumeno lumeno_server lumeno_player_demo
"$here/scripts/prepare-media.sh"

build="${LUMENO_BUILD_DIR:-$here/build}"
export LUMENO_CLIENT_CONFIG="${LUMENO_CLIENT_CONFIG:-$build/lumeno-local.json}"
rm -f "$LUMENO_CLIENT_CONFIG"

# The server's console, with each one-time code set apart (and in reverse video on a
# terminal), so that it is not lost among the requests.
highlight_codes() {
  local on="" off=""
  if [ -t 1 ]; then on=$'\e[1;7m'; off=$'\e[0m'; fi
  local line
  while IFS= read -r line; do
    case "$line" in
      *"One-time code for "*) printf '\n%s  >>> %s <<<  %s\n\n' "$on" "$line" "$off" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
}
"$here/scripts/start-server.sh" --exit-with-parent > >(highlight_codes) 2>&1 &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM
# The server writes the configuration once it listens.
for _ in $(seq 1 100); do
  [ -f "$LUMENO_CLIENT_CONFIG" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run: the local platform server did not start (see above)" >&2
    exit 1
  fi
  sleep 0.1
done
[ -f "$LUMENO_CLIENT_CONFIG" ] || { echo "run: the local platform server did not start in time" >&2; exit 1; }

status=0
if [ -n "$client_log" ]; then
  mkdir -p "$(dirname "$client_log")"
  echo "run: the client's log goes to $client_log"
  "$build/src/lumeno-desktop" --config "$LUMENO_CLIENT_CONFIG" ${client_args[@]+"${client_args[@]}"} >"$client_log" 2>&1 || status=$?
else
  "$build/src/lumeno-desktop" --config "$LUMENO_CLIENT_CONFIG" ${client_args[@]+"${client_args[@]}"} || status=$?
fi
exit "$status"
