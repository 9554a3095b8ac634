#!/usr/bin/env bash
# Runs the tests that start or read the program once more on a copy of it in a folder of the
# other kind than the build's: with a "." in its path when the build's has none, without one
# when it has. The program names its own file differently in the two cases.
# Usage: tools/run-elsewhere.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
base="$(mktemp -d /tmp/kestrovarXXXXXX)"  # /tmp and the random letters hold no "."
trap 'rm -rf "$base"' EXIT
if [[ "$build/kestrovar" == *.* ]]; then
    folder="$base/plain"
else
    folder="$base/kv.d"
fi
mkdir "$folder"
cp "$build/kestrovar" "$folder/kestrovar"
echo "Running the program's own tests again from $folder" >&2
KV_TEST_EXECUTABLE="$folder/kestrovar" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R 'E2E|InitKvTest|KvOpenTest'
