#!/usr/bin/env bash
# Builds Kestrovar (installing what is missing) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
