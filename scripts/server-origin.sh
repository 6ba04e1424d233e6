#!/usr/bin/env bash
# Waits (5 s at most) for a local platform server started with --port 0 to name its address
# in its console log, and prints it ("http://127.0.0.1:PORT"); without one, shows the log and
# fails. With CONFIG, also for the client configuration it writes (--write-config), which
# comes a moment after. Usage: scripts/server-origin.sh LOG [CONFIG]
set -euo pipefail
for _ in $(seq 1 100); do
  origin="$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$1" 2>/dev/null | head -1 | sed 's/listening on //' || true)"
  if [ -n "$origin" ] && { [ -z "${2:-}" ] || [ -f "$2" ]; }; then
    echo "$origin"
    exit 0
  fi
  sleep 0.05
done
cat "$1" >&2
echo "the server did not start" >&2
exit 1
