#!/usr/bin/env bash
# Serves the browser page (build it first: tools/build.sh web) for players on this machine and,
# with --lan, for phones on the same network. Usage: tools/serve.sh [--lan] [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
bind=127.0.0.1
if [ "${1:-}" = "--lan" ]; then bind=0.0.0.0; shift; fi
port=${1:-8080}
if [ ! -f build-web/page/index.html ]; then
  echo "tools/serve.sh: no page yet; build it with tools/build.sh web" >&2
  exit 2
fi
echo "Korvanta: open http://localhost:$port/ (Ctrl-C stops)"
if [ "$bind" = 0.0.0.0 ]; then
  for ip in $(hostname -I 2>/dev/null); do echo "  on a phone on this network: http://$ip:$port/"; done
fi
exec python3 -m http.server "$port" --bind "$bind" --directory build-web/page
