#!/usr/bin/env bash
# Installs what the build and the tests need and is missing; safe to run again.
# Sourced by build.sh, test.sh and sanitize.sh.
set -euo pipefail

VELTMOOR_PACKAGES=(
    build-essential cmake ninja-build pkg-config lld ccache
    dpkg-dev                     # dpkg-source unpacks the source packages fetched below
    juce-modules-source          # JUCE 7.0.5 with its X11/ALSA/freetype dev dependencies
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick   # windowed tests and screenshots
    fonts-dejavu-core            # headless text falls back to DejaVu Sans
    jalv jackd2                  # a real LV2 host
    clang-14 libclang-rt-14-dev llvm-14   # sanitizer and fuzz builds (llvm-symbolizer for reports)
    # The Windows x64 build (scripts/build-windows.sh) and its tests under wine
    g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev wine wine64
    googletest                   # GoogleTest's sources, built by the Windows tree
)

veltmoor_missing_packages() {
    local missing=()
    for p in "${VELTMOOR_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

missing=$(veltmoor_missing_packages)
if [ -n "$missing" ]; then
    echo "setup: installing $missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # jackd2 asks about real-time priority; the default answer is fine.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

VELTMOOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELTMOOR_BUILD="${VELTMOOR_BUILD:-$VELTMOOR_ROOT/build}"
VELTMOOR_JOBS="${VELTMOOR_JOBS:-$(nproc)}"

# ccache hits across clones in other folders (CI clones afresh); juce_core uses __DATE__.
export CCACHE_BASEDIR="$VELTMOOR_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Builds run with HOME pointed elsewhere: pin the cache to the real user's.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

# Sources the build compiles itself (Highway), unpacked once for every tree; resolved here for
# the same reason, and read by cmake/Highway.cmake when a tree is first configured.
export VELTMOOR_SOURCES_DIR="${VELTMOOR_SOURCES_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/veltmoor/sources}"
bash "$VELTMOOR_ROOT/scripts/fetch-sources.sh"

# Building the LV2 runs the plug-in (juce_lv2_helper), which writes its default preset into the
# documents folder: keep the building user's home out of it.
VELTMOOR_BUILD_HOME="$VELTMOOR_BUILD/home"

veltmoor_configure_and_build() {
    mkdir -p "$VELTMOOR_BUILD_HOME"
    HOME="$VELTMOOR_BUILD_HOME" cmake -S "$VELTMOOR_ROOT" -B "$VELTMOOR_BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
        "$@"
    HOME="$VELTMOOR_BUILD_HOME" cmake --build "$VELTMOOR_BUILD" --parallel "$VELTMOOR_JOBS"
}
