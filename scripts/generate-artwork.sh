#!/usr/bin/env bash
# Regenerates every image in resources/ with tools/artwork, and refreshes the font and its licence
# from Debian's fonts-manrope package. The output is deterministic: a run on unchanged sources
# leaves the files byte for byte as they were.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTMOOR_ARTWORK_BUILD:-$root/build-artwork}"
font_package=fonts-manrope
font_file=/usr/share/fonts/truetype/manrope/Manrope-SemiBold.ttf

if ! dpkg-query -W -f='${Status}' "$font_package" 2>/dev/null | grep -q "install ok installed"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$font_package"
fi

# The embedded entry name comes from the file name: Vogie-SemiBoldExpanded.ttf gives
# VogieSemiBoldExpanded_ttf.
cp "$font_file" "$root/resources/Vogie-SemiBoldExpanded.ttf"
licence="/usr/share/doc/$font_package/copyright"
if [ -f "$licence" ]; then
    cp "$licence" "$root/resources/fonts-LICENSE"
else
    echo "note: $licence is missing (docs excluded?); keeping resources/fonts-LICENSE" >&2
fi

source "$root/scripts/setup.sh"
mkdir -p "$build/home"
HOME="$build/home" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DVELTMOOR_BUILD_TESTS=OFF
HOME="$build/home" cmake --build "$build" --target VeltmoorArtwork --parallel "$VELTMOOR_JOBS"

tool="$(find "$build" -type f -name VeltmoorArtwork -perm -u+x | head -n 1)"
"$tool" "$root/resources"
