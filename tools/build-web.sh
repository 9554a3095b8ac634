#!/usr/bin/env bash
# Builds the browser version into DIR (default build-web/): index.html, kestrovar.js,
# kestrovar.wasm and kestrovar.dat (the data trailer). Installs Debian's emscripten when it is
# missing. The build tools (fontgen, artgen, pimtool) run natively first, in the native build
# directory ($KV_NATIVE_BUILD, default build/), and the web build takes their outputs.
# Usage: tools/build-web.sh [DIR]   (exit code 3: emscripten is missing and cannot be installed)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-web}"
native="${KV_NATIVE_BUILD:-build}"

install_emscripten() {
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Please install as root: emscripten" >&2; return 1; }
        sudo="sudo"
    fi
    echo "Installing emscripten ..." >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq emscripten >&2
}
if ! command -v emcmake >/dev/null; then
    # Exit code 3 tells the callers (the browser tests) that the toolchain cannot be had.
    install_emscripten && command -v emcmake >/dev/null || exit 3
fi
# Emscripten's own tools run on Debian's node modules.
export NODE_PATH=/usr/share/nodejs

# The native side: only what the web build takes (the fonts come with kv_platform).
tools/install-deps.sh
if [ ! -f "$native/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >&2
fi
cmake --build "$native" --target kv_trailer kv_platform >&2

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
native="$(cd "$native" && pwd)"
if [ ! -f "$dir/cmake/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    emcmake cmake -S . -B "$dir/cmake" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DKV_NATIVE_DIR="$native" -DKV_WEB_OUTPUT="$dir" "${launcher[@]}" >&2
fi
cmake --build "$dir/cmake" >&2
echo "$dir"
