#!/usr/bin/env bash
# Renders the same generated 60 s stereo signal (48 kHz, blocks of 512 unless --block) through
# our LV2, at every oversampling factor and with saturation types I and IV, and through the
# compressors that Debian packages, all in one host (tools/lv2-compare, on JUCE's own LV2
# hosting), and prints their realtime factors side by side. A developer tool: not part of the
# tests or CI.
#
# Usage: scripts/compare-peers.sh [--baseline COMMIT] [--block FRAMES]
#
#   --block FRAMES     frames per processBlock call (default 512); small blocks, as in live use
#                      (32 or 16), show the work that every block costs whatever its length.
#   --baseline COMMIT  first measures our LV2 as built from COMMIT against the current tree's and
#                      prints both realtime factors and their ratio for each configuration.
#                      COMMIT is checked out in a git worktree under the build tree
#                      (baseline-<hash>/, with its own build tree inside), kept for later runs.
#                      Both builds have the same URI and share symbols, so they cannot share a
#                      process: each render runs in one of its own, on one signal file. Every
#                      repeat renders each configuration with both builds, one right after the
#                      other, which one first alternating.
#
# Environment:
#   VELTMOOR_BASELINE the same as --baseline
#   VELTMOOR_BUILD    build tree (default build-peers/). A new tree is configured without the
#                     tests, so that JUCE assertions are compiled out as in a shipped plug-in.
#   VELTMOOR_JOBS     parallel compile jobs (default: all cores)
#   COMPARE_SECONDS, COMPARE_BLOCK, COMPARE_REPEATS   signal length (60), block size (512; --block
#                     wins), renders per plug-in, of which the median counts (5)
set -euo pipefail

baseline="${VELTMOOR_BASELINE:-}"
block="${COMPARE_BLOCK:-512}"
while [ $# -gt 0 ]; do
    case "$1" in
        --baseline) [ $# -ge 2 ] || { echo "compare-peers: --baseline needs a commit" >&2; exit 1; }
                    baseline="$2"; shift 2 ;;
        --baseline=*) baseline="${1#--baseline=}"; shift ;;
        --block) [ $# -ge 2 ] || { echo "compare-peers: --block needs a number of frames" >&2; exit 1; }
                 block="$2"; shift 2 ;;
        --block=*) block="${1#--block=}"; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "compare-peers: unknown argument $1 (see --help)" >&2; exit 1 ;;
    esac
done

[[ "$block" =~ ^[1-9][0-9]*$ ]] || { echo "compare-peers: the block size must be a positive number of frames, not $block" >&2; exit 1; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Absolute: git and the host tool resolve paths from other folders.
VELTMOOR_BUILD="$(realpath -m "${VELTMOOR_BUILD:-$root/build-peers}")"
export VELTMOOR_BUILD
source "$root/scripts/setup.sh"

if [ -n "$baseline" ]; then
    base_commit="$(git -C "$root" rev-parse --verify --quiet "$baseline^{commit}")" ||
        { echo "compare-peers: $baseline is not a commit of this repository" >&2; exit 1; }
    base_short="$(git -C "$root" rev-parse --short "$base_commit")"
fi

peer_packages=(lsp-plugins-lv2 x42-plugins zam-plugins calf-plugins)
# Baselines from before Highway was compiled from source link Debian's shared Highway.
if [ -n "$baseline" ] && git -C "$root" show "$base_commit:engine/CMakeLists.txt" | grep -q 'find_package(hwy'; then
    peer_packages+=(libhwy-dev)
fi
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

configure() { # source folder, build tree
    local extra=()
    [ -f "$2/CMakeCache.txt" ] || extra+=(-DVELTMOOR_BUILD_TESTS=OFF)
    mkdir -p "$2/home"
    HOME="$2/home" cmake -S "$1" -B "$2" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld "${extra[@]}" >/dev/null
}

# The base folder follows the source, so that a checkout elsewhere hits the same cache entries.
build() { # source folder, build tree, target
    CCACHE_BASEDIR="$1" HOME="$2/home" cmake --build "$2" --parallel "$VELTMOOR_JOBS" --target "$3" >"$2/compare-peers.log" 2>&1 ||
        { tail -n 20 "$2/compare-peers.log" >&2; return 1; }
}

note_if_tests() { # build tree
    if grep -q '^VELTMOOR_BUILD_TESTS:BOOL=ON' "$1/CMakeCache.txt"; then
        echo "note: $1 builds the tests, so its plug-in evaluates JUCE assertions (JUCE_LOG_ASSERTIONS=1)"
    fi
}

configure "$VELTMOOR_ROOT" "$VELTMOOR_BUILD"
build "$VELTMOOR_ROOT" "$VELTMOOR_BUILD" VeltmoorLv2Compare
tool="$VELTMOOR_BUILD/tools/lv2-compare/VeltmoorLv2Compare_artefacts/Release/VeltmoorLv2Compare"
bundle="$VELTMOOR_BUILD/VeltmoorV2_artefacts/Release/LV2/VeltmoorV2.lv2"

# Without our plug-in the peers still get measured, unless a baseline is to be compared with it.
ours_built=false
if build "$VELTMOOR_ROOT" "$VELTMOOR_BUILD" VeltmoorV2_LV2; then
    ours_built=true
    note_if_tests "$VELTMOOR_BUILD"
elif [ -n "$baseline" ]; then
    echo "compare-peers: the VeltmoorV2 LV2 does not build in $VELTMOOR_BUILD" >&2
    exit 1
else
    echo "compare-peers: the VeltmoorV2 LV2 does not build in $VELTMOOR_BUILD; measuring the peers only" >&2
fi

if [ -n "$baseline" ]; then
    base_src="$VELTMOOR_BUILD/baseline-$base_short"
    base_build="$base_src/build-peers"
    base_bundle="$base_build/VeltmoorV2_artefacts/Release/LV2/VeltmoorV2.lv2"
    if [ -e "$base_src/.git" ]; then
        [ "$(git -C "$base_src" rev-parse HEAD)" = "$base_commit" ] || git -C "$base_src" checkout -q --detach "$base_commit"
    else
        # --force: the folder may still be registered from a build tree deleted by hand.
        git -C "$root" worktree add -q --force --detach "$base_src" "$base_commit"
    fi
    echo "compare-peers: building the LV2 of $base_short in $base_build" >&2
    configure "$base_src" "$base_build"
    if ! build "$base_src" "$base_build" VeltmoorV2_LV2; then
        echo "compare-peers: the VeltmoorV2 LV2 of $base_short does not build in $base_build" >&2
        exit 1
    fi
    note_if_tests "$base_build"
fi

uri="https://quorlane.com/plugins/VeltmoorV2"
factors=("off" "2x" "4x" "8x")

configs=("I 0" "I 1" "I 2" "I 3" "IV 0" "IV 1" "IV 2" "IV 3") # saturation type, oversampling step

# The same "Smash" as bench/processor_bench.cpp; OverSampling by its plain value 0 to 3.
add_ours() { # bundle, label prefix, type, step; appends to the array "requests"
    requests+=(--plugin "$uri" --bundle "$1" --label "$2os ${factors[$4]}, type $3"
               --set "Smash=12" --set "OverSampling=$4")
    if [ "$3" = "IV" ]; then requests+=(--set "Type IV =on"); fi
}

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
repeats="${COMPARE_REPEATS:-5}"
signal=(--seconds "${COMPARE_SECONDS:-60}" --rate 48000 --block "$block")

grep -m1 "model name" /proc/cpuinfo | sed 's/.*: /cpu: /'

if [ -n "$baseline" ]; then
    current="$(git -C "$root" rev-parse --short HEAD)"
    [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] || current="$current with uncommitted changes"
    declare -A bundles=([baseline]="$base_bundle" [current]="$bundle")
    "$tool" "${signal[@]}" --write-input "$work/signal.wav"
    : >"$work/notes"
    for ((repeat = 0; repeat < repeats; ++repeat)); do
        echo "compare-peers: $base_short against current, repeat $((repeat + 1)) of $repeats" >&2
        for i in "${!configs[@]}"; do
            order=(baseline current)
            [ $(((repeat + i) % 2)) -eq 0 ] || order=(current baseline)
            for build_name in "${order[@]}"; do
                requests=()
                add_ours "${bundles[$build_name]}" "" ${configs[$i]}
                # Our plug-in writes its default preset under the documents folder: HOME is a scratch folder.
                mkdir -p "$work/home-$build_name"
                if ! HOME="$work/home-$build_name" "$tool" --input "$work/signal.wav" --block "$block" \
                         --repeats 1 --timings "$work/$build_name.tsv" "${requests[@]}" >"$work/render.log" 2>&1; then
                    cat "$work/render.log" >&2
                    exit 1
                fi
                sed -n "s/^note: /note: $build_name build: /p" "$work/render.log" >>"$work/notes"
            done
        done
    done

    echo
    echo "baseline $base_short against the current tree ($current): realtime factor = audio s / CPU s in"
    echo "processBlock, median of $repeats renders, each render in a process of its own. ratio: current/baseline of"
    echo "the medians; paired: median of the ratios of renders made one right after the other; best: of the"
    echo "fastest renders (the three differ when other loads slow some renders down); out diff: change in"
    echo "output RMS, dB"
    echo
    awk -F '\t' -v base="$base_short" '
        function sorted(list, v,    n, i, j, t) {
            n = split(list, v, " ")
            for (i = 2; i <= n; ++i)
                for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n
        }
        function median(list,    v, n) {
            n = sorted(list, v)
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        function best(list,    v) {
            sorted(list, v)
            return v[1]
        }
        function paired(baseList, currentList,    b, c, n, i, ratios) {
            n = split(baseList, b, " ")
            split(currentList, c, " ")
            for (i = 1; i <= n; ++i)
                ratios = ratios " " b[i] / c[i]
            return median(ratios)
        }
        {
            b = FILENAME ~ /baseline\.tsv$/ ? "b" : "c"
            if (!($1 in seen)) { seen[$1] = 1; labels[++count] = $1 }
            cpu[b, $1] = cpu[b, $1] " " $2
            audio = $3
            out[b, $1] = $5
        }
        END {
            printf "%-18s%10s%10s%8s%8s%8s%10s\n", "configuration", base, "current", "ratio", "paired", "best", "out diff"
            for (i = 1; i <= count; ++i) {
                l = labels[i]
                rb = audio / median(cpu["b", l]); rc = audio / median(cpu["c", l])
                printf "%-18s%10.1f%10.1f%8.2f%8.2f%8.2f%10.2f\n", l, rb, rc, rc / rb, paired(cpu["b", l], cpu["c", l]),
                       best(cpu["b", l]) / best(cpu["c", l]), out["c", l] - out["b", l]
            }
        }' "$work/baseline.tsv" "$work/current.tsv"
    sort -u "$work/notes"
    echo
fi

requests=()
if $ours_built; then
    for config in "${configs[@]}"; do
        add_ours "$bundle" "VeltmoorV2 " $config
    done
fi

mkdir -p "$work/home"
HOME="$work/home" "$tool" "${signal[@]}" --repeats "$repeats" "${requests[@]}" "${peers[@]}"
