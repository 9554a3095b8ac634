#!/usr/bin/env bash
# Builds Kestrovar (installing what is missing) and starts it; arguments go to the game.
# With --web [PORT] it builds the browser version and serves it instead.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# ./run.sh --web [PORT]: builds the browser version and serves it on http://localhost:PORT/.
if [ "${1:-}" = "--web" ]; then
    port="${2:-8080}"
    "$here/tools/build-web.sh" "$here/build-web" >/dev/null
    echo "Kestrovar in a browser: http://localhost:$port/ (Ctrl+C stops the server)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here/build-web"
fi
"$here/tools/build.sh"
exec "$here/build/kestrovar" "$@"
