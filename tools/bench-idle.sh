#!/usr/bin/env bash
# CPU share of the game window while the game waits (busy-waiting on the clock over a static
# picture), measured under a virtual X server.
# Usage: tools/bench-idle.sh [SECONDS] [--scale N]   (default 10 seconds at scale 1)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v xvfb-run >/dev/null; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Please install xvfb as root" >&2; exit 1; }
        sudo="sudo"
    fi
    echo "Installing xvfb ..." >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xvfb >&2
fi
tools/build.sh
exec xvfb-run -a -s "-screen 0 1280x1024x24" build/kestrovar_bench idle "$@"
