#!/usr/bin/env bash
# Starts the local platform server on a loopback port, in the foreground, and writes the
# client configuration for it (the client then runs with --config <that file>). The
# server's console, which also shows the one-time codes of password resets, is copied to
# <build>/server.log. Stop it with Ctrl-C.
#
# LUMENO_SERVER_PORT: the port (default 8642; when it is taken, any free port).
# LUMENO_CLIENT_CONFIG: where to write the client configuration (default <build>/lumeno-local.json).
# LUMENO_MEDIA_DIR: the prepared media (default <build>/media, see scripts/prepare-media.sh).
# LUMENO_SERVER_LOG: where the console is copied (default <build>/server.log).
# Arguments go to the server (lumeno-server --help lists them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMENO_BUILD_DIR:-$here/build}"
server="$build/server/lumeno-server"
config="${LUMENO_CLIENT_CONFIG:-$build/lumeno-local.json}"
media="${LUMENO_MEDIA_DIR:-$build/media}"
port="${LUMENO_SERVER_PORT:-8642}"

if [ ! -x "$server" ]; then
  echo "start-server: $server is missing: build first (scripts/build.sh)" >&2
  exit 1
fi
exec > >(tee "${LUMENO_SERVER_LOG:-$build/server.log}") 2>&1
if [ "$port" != 0 ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "start-server: port $port is taken; the server takes a free one" >&2
  port=0
fi
# The expected API key and the support contacts come from the shipped configuration.
rm -f "$config"
mkdir -p "$(dirname "$config")"
exec "$server" --config "$here/config/lumeno.json" --host 127.0.0.1 --port "$port" \
  --media "$media" --write-config "$config" "$@"
