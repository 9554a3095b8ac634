#!/usr/bin/env bash
# Takes the screenshot that the AppStream metadata shows (dist/screenshot.png) with the headless
# host: a fixed seed and a scripted opening of the first wave, so every run gives the same
# picture. Run it again after changing what the battlefield looks like, and commit the result.
# Usage: tools/screenshot.sh [OUTPUT.png]   (default dist/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-dist/screenshot.png}")"
tools/build.sh
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/shot.txt" <<SCRIPT
@4 click left 320 240
@11.6 click left 140 240
+0.2 click middle 270 240
+0.2 click right 350 220
+0.2 click right 560 110
@13 screenshot shot.png
+0.1 key Q
SCRIPT
# The game runs in the scratch folder so that no picture files lying about take part.
game="$PWD/build/kestrovar"
(cd "$work" && "$game" --headless --seed 5 --script shot.txt >/dev/null)
cp "$work/shot.png" "$out"
echo "$out"
