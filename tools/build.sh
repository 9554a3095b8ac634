#!/usr/bin/env bash
# Configures and builds (installing missing packages first).
# Usage: tools/build.sh [BUILD_DIR [CMAKE OPTIONS...]]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
dir="${1:-build}"
shift || true
if [ ! -f "$dir/build.ninja" ]; then
    # ccache, where a developer has it, makes rebuilds in several checkouts cheap.
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >&2
fi
cmake --build "$dir" >&2
