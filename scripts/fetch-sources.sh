#!/usr/bin/env bash
# Fetches the third-party sources the build compiles itself from Debian's source packages and
# unpacks each once into a cache outside the build trees; safe to run again (an unpacked source
# is left alone) and from several builds at once (one lock, each source moved into place whole).
#
#   scripts/fetch-sources.sh [package...]        (no argument: all of them)
#
# The cache is $VELTMOOR_SOURCES_DIR, by default ${XDG_CACHE_HOME:-$HOME/.cache}/veltmoor/sources.
# The machine's apt sources are not touched: apt reads a private deb-src list and keeps its
# indexes in a scratch folder. Trust comes from the archive's signed index (apt refuses a
# download whose hash differs from it), then dpkg-source checks every file against the .dsc (and
# the .dsc's signature too where the debian-keyring package is installed); the upstream tarball
# is also pinned here by its SHA-256, so every machine compiles the same upstream code.
set -euo pipefail

sources_dir="${VELTMOOR_SOURCES_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/veltmoor/sources}"
# The archive and keyring the machine's own apt sources name (Debian 12).
archive="http://deb.debian.org/debian"
suite="bookworm"
keyring="/usr/share/keyrings/debian-archive-keyring.gpg"

# package  upstream version  SHA-256 of the upstream tarball  folder in the cache
known_sources=(
    "highway 1.0.3 566fc77315878473d9a6bd815f7de78c73734acdcb745c3dde8579560ac5440e highway-1.0.3"
    # Built static for the Windows tree only (scripts/build-windows.sh): Debian's JUCE takes
    # libpng and libjpeg from the system, which MinGW does not have.
    "libpng1.6 1.6.39 a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441 libpng1.6-1.6.39"
    "libjpeg-turbo 2.1.5 254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c libjpeg-turbo-2.1.5"
)

die() { echo "fetch-sources: $*" >&2; exit 1; }

for tool in apt-get dpkg-source sha256sum flock; do
    command -v "$tool" >/dev/null || die "$tool is missing (apt-get install dpkg-dev util-linux)"
done
[ -f "$keyring" ] || die "no Debian archive keyring at $keyring (apt-get install debian-archive-keyring)"

mkdir -p "$sources_dir"
exec {lock}>"$sources_dir/.lock"
flock "$lock"

scratch=""
unpacking=""
trap 'rm -rf ${scratch:+"$scratch"} ${unpacking:+"$unpacking"}' EXIT

apt_options=()
prepare_apt() { # once per run: a private list and index, fetched fresh
    [ -z "$scratch" ] || return 0
    # In the temporary folder: when run as root, apt downloads as the _apt user, who may not
    # enter the home folder.
    scratch="$(mktemp -d)"
    chmod 755 "$scratch"
    mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/download"
    chmod 777 "$scratch/download"
    echo "deb-src [signed-by=$keyring] $archive $suite main" >"$scratch/sources.list"
    apt_options=(
        -o "Dir::Etc::SourceList=$scratch/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache"
        -o Acquire::Retries=3
    )
    apt-get "${apt_options[@]}" -qq update || die "apt-get update of the private deb-src list failed"
}

fetch() { # package, upstream version, tarball SHA-256, folder
    local package="$1" version="$2" sha256="$3" folder="$4"
    local target="$sources_dir/$folder"
    [ -f "$target/.veltmoor-unpacked" ] && return 0
    [ ! -e "$target" ] || die "$target is there but was not unpacked by this script: move it away"
    prepare_apt
    echo "fetch-sources: fetching $package $version into $target"

    local download="$scratch/download/$package"
    mkdir -p "$download"
    chmod 777 "$download"
    (cd "$download" && apt-get "${apt_options[@]}" -qq source --download-only "$package") \
        || die "apt-get source $package failed"

    local dsc
    dsc="$(ls "$download"/"${package}"_*.dsc)"
    local debian_version
    debian_version="$(sed -n 's/^Version: //p' "$dsc")"
    # The version without its epoch (libjpeg-turbo has one).
    [[ "${debian_version#*:}" == "$version"-* ]] \
        || die "$package in $suite is $debian_version now, not $version: the build expects $version"

    local tarball
    tarball="$(ls "$download"/"${package}_${version}".orig.tar.* | grep -v '\.asc$')"
    echo "$sha256  $tarball" | sha256sum --check --quiet - \
        || die "$(basename "$tarball") does not have the expected SHA-256"

    # Also applies Debian's patches, so the headers are those of Debian's own -dev package.
    # Unpacked beside the target, so that it appears there whole in one rename.
    unpacking="$(mktemp -d "$sources_dir/.unpacking-$package.XXXXXX")"
    local unpacked="$unpacking/$folder"
    dpkg-source --require-strong-checksums -x "$dsc" "$unpacked" >"$scratch/dpkg-source-$package.log" 2>&1 \
        || { cat "$scratch/dpkg-source-$package.log" >&2; die "dpkg-source -x $(basename "$dsc") failed"; }
    echo "$debian_version" >"$unpacked/.veltmoor-unpacked"

    mv "$unpacked" "$target"
    rm -rf "$unpacking"
    unpacking=""
    echo "fetch-sources: $package $debian_version is in $target"
}

selected=("$@")
found=0
for entry in "${known_sources[@]}"; do
    read -r package version sha256 folder <<<"$entry"
    if [ ${#selected[@]} -eq 0 ] || [[ " ${selected[*]} " == *" $package "* ]]; then
        fetch "$package" "$version" "$sha256" "$folder"
        found=$((found + 1))
    fi
done
[ ${#selected[@]} -eq 0 ] || [ "$found" -eq ${#selected[@]} ] || die "unknown package in: ${selected[*]}"
