#!/usr/bin/env bash
# Checks what installing Kestrovar puts on a machine.
#
#   install_test.sh tools   BUILD_DIR   installs the validators and packaging tools if missing
#   install_test.sh tree    BUILD_DIR   cmake --install into a scratch DESTDIR (plain and with
#                                       --strip): the file list, the game and its data trailer
#                                       intact, a headless run of the installed game, pimtool
#                                       info on it, the icon sizes, the manual pages shown by man
#   install_test.sh validate BUILD_DIR  desktop entry, AppStream metadata and manual pages
#                                       through their validators; the manual pages and the
#                                       metadata agree with the programs
#   install_test.sh package BUILD_DIR   the Debian package: its file list, its computed
#                                       dependencies, the game in it intact
set -euo pipefail
export LC_ALL=C

mode="$1"
build="$(realpath "$2")"
src="$(realpath "$(dirname "$0")/../..")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Every file an installation holds, relative to the prefix.
expected_files() {
    local s
    {
        printf '%s\n' bin/kestrovar bin/pimtool share/applications/kestrovar.desktop \
            share/doc/kestrovar/README.md share/doc/kestrovar/copyright \
            share/man/man1/pimtool.1.gz share/man/man6/kestrovar.6.gz \
            share/metainfo/io.github.kestrovar.Kestrovar.metainfo.xml
        for s in 16 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${s}x${s}/apps/kestrovar.png"
        done
    } | sort
}

# Compares the files under ROOT with the expected list under PREFIX (WHAT names the tree).
check_file_list() {
    local root="$1" prefix="$2" what="$3"
    (cd "$root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$work/got"
    expected_files | sed "s|^|${prefix#/}/|" >"$work/want"
    diff -u "$work/want" "$work/got" >&2 || fail "$what does not hold exactly the expected files"
}

# The installed game must be the built file byte for byte: the data trailer at its end is
# part of the program.
check_game_intact() {
    local game="$1" what="$2"
    cmp -s "$build/kestrovar" "$game" || fail "$what: kestrovar differs from the built file"
}

# The installed game starts headless and loads its pictures from its own trailer.
check_game_runs() {
    local bin="$1"
    mkdir -p "$work/run"
    echo '@3 key Q' >"$work/run/quit.txt"
    (cd "$work/run" && "$bin/kestrovar" --headless --script quit.txt /DEBUG >/dev/null) ||
        fail "the installed kestrovar exited with $?"
    grep -q "^KV_OPEN.ATTEMPT_LOAD:  Loaded .*kestrovar okay\.$" "$work/run/KESDEMO.BUG" ||
        fail "the installed kestrovar did not load the pictures of its data trailer"
    "$bin/pimtool" info "$bin/kestrovar" >"$work/info" || fail "pimtool info failed"
    grep -q "ending with a data trailer of 6 blocks" "$work/info" ||
        fail "pimtool info finds no data trailer on the installed kestrovar"
    [ "$(grep -c '^  block [1-6], .*, version 1\.2, [1-9][0-9]* images\?$' "$work/info")" = 6 ] ||
        fail "pimtool info does not list the pictures of all six blocks: $(cat "$work/info")"
}

# The width and height in a PNG's header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}

tools() {
    "$src/tools/install-deps.sh" desktop-file-utils appstream mandoc man-db dpkg-dev file
}

# build/install_manifest.txt lists what the user's own cmake --install put on the machine (the
# README removes an installation with it); the tests' installs must leave it alone.
manifest_state() {
    cksum "$build/install_manifest.txt" 2>/dev/null || echo none
}

# Installs into the scratch folder. The one component holds everything; naming it keeps
# build/install_manifest.txt for the user's own install.
install_into() {
    DESTDIR="$1" cmake --install "$build" --component Unspecified "${@:2}" >/dev/null
}

tree() {
    local root="$work/root" prefix=/usr/local manifest
    manifest="$(manifest_state)"
    install_into "$root" --prefix "$prefix"
    check_file_list "$root" "$prefix" "cmake --install"
    check_game_intact "$root$prefix/bin/kestrovar" "cmake --install"
    check_game_runs "$root$prefix/bin"

    local icon size
    for icon in "$root$prefix"/share/icons/hicolor/*/apps/kestrovar.png; do
        size="$(basename "$(dirname "$(dirname "$icon")")")"
        [ "$(png_size "$icon")" = "$size" ] ||
            fail "the $size icon is $(png_size "$icon") pixels"
    done
    local page
    for page in "$root$prefix"/share/man/man*/*.gz; do
        MANWIDTH=80 man -l "$page" 2>"$work/man.err" | grep -q '^NAME' ||
            fail "man -l does not show $page: $(cat "$work/man.err")"
    done

    # Even an install that strips what it can leaves the game and its trailer alone.
    install_into "$work/stripped" --prefix "$prefix" --strip
    check_game_intact "$work/stripped$prefix/bin/kestrovar" "cmake --install --strip"
    [ "$(manifest_state)" = "$manifest" ] || fail "cmake --install replaced install_manifest.txt"
}

validate() {
    local out
    # Its hints (such as a missing main category, which hides the entry in a catch-all
    # section of the menu) count as faults too.
    out="$(desktop-file-validate "$src/dist/kestrovar.desktop" 2>&1)" ||
        fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    appstreamcli validate --no-net "$src/dist/io.github.kestrovar.Kestrovar.metainfo.xml" ||
        fail "appstreamcli validate"
    # mandoc looks for the pages an Xr names in /usr/share/man only, where the two pages that
    # name each other are found once the package is installed; everything else it says counts.
    out="$(mandoc -T lint "$src/dist/kestrovar.6" "$src/dist/pimtool.1" 2>&1 |
        grep -v ': STYLE: referenced manual not found: Xr \(pimtool 1\|kestrovar 6\)' || true)"
    [ -z "$out" ] || fail "mandoc -T lint: $out"
    out="$(groff -ww -z -mandoc "$src/dist/kestrovar.6" "$src/dist/pimtool.1" 2>&1)" ||
        fail "groff -ww: $out"
    [ -z "$out" ] || fail "groff -ww: $out"

    # Every host option and pimtool command has its entry in the manual pages.
    local opt cmd
    for opt in $("$build/kestrovar" --help | grep -o -- '^  --[a-z-]*'); do
        grep -q "^\.It Fl ${opt#-}\( \|$\)" "$src/dist/kestrovar.6" ||
            fail "kestrovar.6 does not describe $opt"
    done
    for cmd in $("$build/pimtool" --help | sed -n 's/^  pimtool \([a-z]*\).*/\1/p' | sort -u); do
        grep -q "^\.It Cm $cmd$" "$src/dist/pimtool.1" || fail "pimtool.1 does not describe $cmd"
    done
    # The newest release in the metadata is this version.
    local version release
    version="$("$build/kestrovar" --version | awk '{ print $2; exit }')"
    release="$(grep -o '<release version="[^"]*"' \
        "$src/dist/io.github.kestrovar.Kestrovar.metainfo.xml" | head -1 | cut -d'"' -f2)"
    [ "$release" = "$version" ] ||
        fail "the metadata's newest release is $release, the program's version $version"
}

package() {
    local manifest
    manifest="$(manifest_state)"
    cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
        fail "cpack: $(cat "$work/cpack.log")"
    [ "$(manifest_state)" = "$manifest" ] || fail "cpack replaced install_manifest.txt"
    local deb
    deb="$(ls "$work"/pkg/kestrovar_*.deb)"
    dpkg-deb -x "$deb" "$work/unpacked"
    check_file_list "$work/unpacked" /usr "the package"
    check_game_intact "$work/unpacked/usr/bin/kestrovar" "the package"
    # The listing itself names the same paths, each a regular file owned by root.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $2, $6 }' | sort \
        >"$work/listing"
    expected_files | sed 's|^|root/root usr/|' >"$work/want"
    diff -u "$work/want" "$work/listing" >&2 || fail "dpkg-deb -c lists other paths or owners"
    local depends
    depends="$(dpkg-deb -f "$deb" Depends)"
    local lib
    for lib in libc6 libsdl2 libpng; do
        [[ "$depends" == *"$lib"* ]] || fail "the package does not depend on $lib: $depends"
    done
}

"$mode"
