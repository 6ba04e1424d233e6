#!/usr/bin/env bash
# The demo: installs what is missing, builds, prepares the media, starts the local platform
# server and starts the client configured to talk to it; closing the client stops the
# server. Arguments go to the client. The server's console (with the one-time codes of
# password resets) is shown here and kept in <build>/server.log.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
"$here/scripts/prepare-media.sh"

build="${LUMENO_BUILD_DIR:-$here/build}"
export LUMENO_CLIENT_CONFIG="${LUMENO_CLIENT_CONFIG:-$build/lumeno-local.json}"
rm -f "$LUMENO_CLIENT_CONFIG"
"$here/scripts/start-server.sh" --exit-with-parent &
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
"$build/src/lumeno-desktop" --config "$LUMENO_CLIENT_CONFIG" "$@" || status=$?
exit "$status"
