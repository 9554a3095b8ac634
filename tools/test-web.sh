#!/usr/bin/env bash
# Builds the browser version and runs its tests (tests/web/) in Debian's chromium, headless,
# driven by playwright-core, which npm installs into the build folder. Compares with the native
# build ($KV_NATIVE_BUILD, default build/). Skips, saying so, when emscripten cannot be
# installed.
# Usage: tools/test-web.sh [--build-only] [DIR]   (default build-web/; --build-only: only
#        build and install what the tests need)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
fi
dir="${1:-build-web}"
native="${KV_NATIVE_BUILD:-build}"

rc=0
tools/build-web.sh "$dir" >/dev/null || rc=$?
if [ "$rc" = 3 ]; then
    echo "SKIPPED: the browser tests need emscripten, which cannot be installed here." >&2
    exit 0
elif [ "$rc" != 0 ]; then
    exit "$rc"
fi
cmake --build "$native" --target kestrovar pimtool >&2

if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing chromium ..." >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >&2
fi

# playwright-core drives the browser that is there; it never downloads one of its own.
modules="$dir/cmake/playwright"
if [ ! -d "$modules/node_modules/playwright-core" ]; then
    mkdir -p "$modules"
    npm install --prefix "$modules" --no-audit --no-fund --no-save playwright-core@1 >&2
fi

[ "$build_only" = 1 ] && exit 0
dir="$(cd "$dir" && pwd)"
NODE_PATH="$(cd "$modules" && pwd)/node_modules" KV_WEB_DIR="$dir" \
    KV_NATIVE_DIR="$(cd "$native" && pwd)" node --test tests/web/browser.test.js
