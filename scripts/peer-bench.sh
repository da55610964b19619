#!/usr/bin/env bash
# Renders the same generated 60 s stereo file through our LV2 and through the compressors that
# Debian packages, in one host (JUCE's LV2 hosting), and prints the realtime factors side by side.
# Usage: scripts/peer-bench.sh [seconds] [block size]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

seconds="${1:-60}"
block="${2:-512}"

PEER_PACKAGES=(lsp-plugins-lv2 x42-plugins zam-plugins calf-plugins)
missing=()
for p in "${PEER_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "peer-bench: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$VELTMOOR_BUILD_HOME"
HOME="$VELTMOOR_BUILD_HOME" cmake -S "$VELTMOOR_ROOT" -B "$VELTMOOR_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
HOME="$VELTMOOR_BUILD_HOME" cmake --build "$VELTMOOR_BUILD" --parallel "$VELTMOOR_JOBS" \
    --target VeltmoorV2_LV2 peer_bench >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

bench="$VELTMOOR_BUILD/tools/peer-bench/peer_bench_artefacts/Release/peer_bench"
ours="https://quorlane.com/plugins/VeltmoorV2"

"$bench" --generate "$work/input.wav" --seconds "$seconds" --rate 48000

# Our plug-in writes its default preset under HOME; ~/.lv2 stays empty, so only the built bundle
# answers to our URI. LV2 choice parameters are normalised: 1/3 = 2x, 2/3 = 4x, 1 = 8x.
HOME="$work/home" "$bench" --input "$work/input.wav" --block "$block" \
    --lv2-path "$VELTMOOR_BUILD/VeltmoorV2_artefacts/Release/LV2" \
    "$ours|Smash=0.5@VeltmoorV2, oversampling off" \
    "$ours|Smash=0.5|OverSampling=0.3333334@VeltmoorV2, 2x" \
    "$ours|Smash=0.5|OverSampling=0.6666667@VeltmoorV2, 4x" \
    "$ours|Smash=0.5|OverSampling=1@VeltmoorV2, 8x" \
    "http://lsp-plug.in/plugins/lv2/compressor_stereo@LSP Compressor Stereo" \
    "http://gareus.org/oss/lv2/darc#stereo@x42 darc (stereo)" \
    "urn:zamaudio:ZamCompX2@ZamCompX2" \
    "http://calf.sourceforge.net/plugins/Compressor@Calf Compressor" \
    2>"$work/host.log" || { cat "$work/host.log" >&2; exit 1; }
