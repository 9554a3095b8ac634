#!/usr/bin/env bash
# Builds Kestrovar (installing what is missing), checks that every #include follows the layers
# (ARCHITECTURE.md) and runs the whole test suite, then the browser version's tests
# (tools/test-web.sh), then the suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer (KV_QUICK=1 skips that pass).
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh
# The window tests drive a real window on a virtual X display (they skip without these).
tools/install-deps.sh xvfb xdotool
tools/check-includes.py
ctest --test-dir build --output-on-failure -j"$(nproc)"
tools/run-elsewhere.sh build
# The browser version, built once, in headless chromium against the native build.
tools/test-web.sh
if [ "${KV_QUICK:-0}" != 1 ]; then
    tools/build.sh build-asan -DKV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
fi
