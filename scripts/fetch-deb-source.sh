#!/usr/bin/env bash
# Unpacks Debian source packages into a cache outside any build tree, through a private deb-src
# list passed to apt with -o options: the machine's own apt sources stay as they are.
#
# usage: fetch-deb-source.sh <cache folder> <package>...
# Prints, for each package, the folder it was unpacked to. A package already unpacked there is
# not fetched again.
set -euo pipefail

cache="$1"
shift
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"

# The archive the machine's own sources name; Debian's when they name none.
archive="$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/\{0,1\} *$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)"
archive="${archive:-http://deb.debian.org/debian}"
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"

apt_state="$cache/.apt"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_state/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_state/lists"
    -o "Dir::Cache=$apt_state/cache"
    -o "APT::Sandbox::User=root"
)

updated=""
for package in "$@"; do
    unpacked="$(find "$cache" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | sort | tail -n 1)"
    if [ -z "$unpacked" ]; then
        if [ -z "$updated" ]; then
            mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
            echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
                >"$apt_state/sources.list"
            apt-get "${apt_options[@]}" update -qq >&2
            updated=1
        fi
        download="$(mktemp -d "$cache/.download.XXXXXX")"
        (cd "$download" && apt-get "${apt_options[@]}" source --download-only -qq "$package" >&2)
        dsc="$(ls "$download"/*.dsc | head -n 1)"
        name="$(basename "$dsc" .dsc)"                 # e.g. libpng1.6_1.6.39-2
        folder="$cache/$package-${name#*_}"
        dpkg-source -x "$dsc" "$folder" >&2
        rm -rf "$download" "$cache"/*.orig.tar.*
        unpacked="$folder"
    fi
    echo "$unpacked"
done
