#!/usr/bin/env bash
# Builds Kestrovar (installing what is missing) and starts it; arguments go to the game.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/build.sh"
exec "$here/build/kestrovar" "$@"
