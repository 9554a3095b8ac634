#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer
# included) into build-fuzz/, installing clang and its run-time libraries when missing, and
# runs one of them.
#
#   tools/fuzz.sh                       build every target
#   tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]
#                                       build TARGET and fuzz it for SECONDS (default 600)
#
# TARGET is one of: pimage trailer script command_line pages pimtool. A run starts from the
# small corpus kept in fuzz/corpus/TARGET and adds what it finds to build-fuzz/corpus/TARGET;
# crashing inputs land in build-fuzz/crashes/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing ${missing[*]} ..." >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
fi
tools/install-deps.sh

targets=(pimage trailer script command_line pages pimtool)
if [ ! -f build-fuzz/build.ninja ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DKV_FUZZ=ON -DBUILD_TESTING=OFF "${launcher[@]}" >&2
fi

if [ $# -eq 0 ]; then
    cmake --build build-fuzz --target "${targets[@]/%/_fuzz}" >&2
    exit 0
fi

target="$1"
seconds="${2:-600}"
shift $(($# >= 2 ? 2 : 1))
if [[ ! " ${targets[*]} " == *" $target "* ]]; then
    echo "unknown fuzz target '$target' (${targets[*]})" >&2
    exit 2
fi
cmake --build build-fuzz --target "${target}_fuzz" >&2
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/crashes/$target"
exec "build-fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -artifact_prefix="build-fuzz/crashes/$target/" "$@" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target"
