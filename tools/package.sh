#!/usr/bin/env bash
# Builds the Debian package build/kestrovar_VERSION_ARCH.deb (installing what is missing):
# the game, pimtool, their manual pages, the documentation, the desktop entry, the AppStream
# metadata and the icons, with the dependencies dpkg-shlibdeps finds in the binaries.
# Usage: tools/package.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
tools/install-deps.sh dpkg-dev file
tools/build.sh "$dir"
cpack --config "$dir/CPackConfig.cmake" -B "$dir" >&2
ls "$dir"/kestrovar_*.deb
