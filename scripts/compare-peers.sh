#!/usr/bin/env bash
# Renders the same generated 60 s stereo signal (48 kHz, blocks of 512) through our LV2, at every
# oversampling factor and with saturation types I and IV, and through the compressors that Debian
# packages, all in one host (tools/lv2-compare, on JUCE's own LV2 hosting), and prints their
# realtime factors side by side. A developer tool: not part of the tests or CI.
#
# Environment:
#   VELTMOOR_BUILD    build tree (default build-peers/). A new tree is configured without the
#                     tests, so that JUCE assertions are compiled out as in a shipped plug-in.
#   VELTMOOR_JOBS     parallel compile jobs (default: all cores)
#   COMPARE_SECONDS, COMPARE_BLOCK, COMPARE_REPEATS   signal length (60), block size (512),
#                     renders per plug-in, of which the median counts (5)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VELTMOOR_BUILD="${VELTMOOR_BUILD:-$root/build-peers}"
source "$root/scripts/setup.sh"

peer_packages=(lsp-plugins-lv2 x42-plugins zam-plugins calf-plugins)
missing=()
for p in "${peer_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "compare-peers: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

configure_extra=()
[ -f "$VELTMOOR_BUILD/CMakeCache.txt" ] || configure_extra+=(-DVELTMOOR_BUILD_TESTS=OFF)
mkdir -p "$VELTMOOR_BUILD_HOME"
HOME="$VELTMOOR_BUILD_HOME" cmake -S "$VELTMOOR_ROOT" -B "$VELTMOOR_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld "${configure_extra[@]}" >/dev/null

build() {
    HOME="$VELTMOOR_BUILD_HOME" cmake --build "$VELTMOOR_BUILD" --parallel "$VELTMOOR_JOBS" --target "$1" >/dev/null
}

build VeltmoorLv2Compare
tool="$VELTMOOR_BUILD/tools/lv2-compare/VeltmoorLv2Compare_artefacts/Release/VeltmoorLv2Compare"
bundles="$VELTMOOR_BUILD/VeltmoorV2_artefacts/Release/LV2"

# Without our plug-in the peers still get measured.
ours=()
if build VeltmoorV2_LV2; then
    uri="https://quorlane.com/plugins/VeltmoorV2"
    # The same "Smash" as bench/processor_bench.cpp; oversampling by step (0 to 3).
    factors=("off" "2x" "4x" "8x")
    for type in "I" "IV"; do
        for step in 0 1 2 3; do
            ours+=(--plugin "$uri" --label "VeltmoorV2 os ${factors[$step]}, type $type"
                   --set "Smash=12" --set "OverSampling=#$step")
            [ "$type" = "IV" ] && ours+=(--set "Type IV =on")
        done
    done
    if grep -q '^VELTMOOR_BUILD_TESTS:BOOL=ON' "$VELTMOOR_BUILD/CMakeCache.txt"; then
        echo "note: $VELTMOOR_BUILD builds the tests, so its plug-in evaluates JUCE assertions (JUCE_LOG_ASSERTIONS=1)"
    fi
else
    echo "compare-peers: the VeltmoorV2 LV2 does not build in $VELTMOOR_BUILD; measuring the peers only" >&2
fi

# Stereo compressors of the peer packages, set where their defaults would leave this signal
# (RMS about -18 dBFS, peaks at -1 dBFS) uncompressed.
peers=(
    --plugin "http://lsp-plug.in/plugins/lv2/compressor_stereo"
    --plugin "http://gareus.org/oss/lv2/darc#stereo" --set "Ratio=0.5"
    --plugin "urn:zamaudio:ZamCompX2" --set "Threshold=-18"
    --plugin "http://calf.sourceforge.net/plugins/Compressor"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Our plug-in writes its default preset under the documents folder: HOME is a scratch folder.
grep -m1 "model name" /proc/cpuinfo | sed 's/.*: /cpu: /'
HOME="$work" LV2_PATH="$bundles:/usr/lib/lv2" "$tool" \
    --seconds "${COMPARE_SECONDS:-60}" --rate 48000 --block "${COMPARE_BLOCK:-512}" \
    --repeats "${COMPARE_REPEATS:-5}" "${ours[@]}" "${peers[@]}"
