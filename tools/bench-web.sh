#!/usr/bin/env bash
# Figures of the browser version: download size (gzip -9), page load to the opening screen,
# the cost of a zero-delay timer and of a MessageChannel message as ways to yield, and the CPU
# share of headless chromium during play (a wave falling, the player idle), in all and by kind
# of process, with how often the program handed control back by timer and by message.
# Usage: tools/bench-web.sh   (KV_BENCH_SECONDS sets the CPU measurement's length, default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/test-web.sh --build-only >/dev/null
dir="$(pwd)/build-web"
NODE_PATH="$dir/cmake/playwright/node_modules" KV_WEB_DIR="$dir" node tests/web/bench.js
