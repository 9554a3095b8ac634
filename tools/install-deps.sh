#!/usr/bin/env bash
# Installs the Debian packages the build needs, and any packages named as arguments (the
# validators and packaging tools the install tests use), only those that are missing.
set -euo pipefail

packages=(g++ cmake ninja-build python3 libgtest-dev libsdl2-dev libpng-dev console-setup-linux
          hershey-fonts-data "$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
echo "Installing ${missing[*]} ..." >&2
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
