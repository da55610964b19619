#!/usr/bin/env bash
# Cross-builds the Windows x64 plug-in (VST3 and Standalone) and its tests into build-windows/
# with Debian's MinGW-w64, statically linked. The tests and the build-time tools run through
# wine, in a Wine prefix inside the build tree.
#
# usage: build-windows.sh [extra CMake arguments]
# VELTMOOR_BUILD_WINDOWS names the tree (default build-windows/ beside the sources);
# VELTMOOR_BUILD_TESTS=OFF builds the plug-in alone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

VELTMOOR_BUILD_WINDOWS="${VELTMOOR_BUILD_WINDOWS:-$VELTMOOR_ROOT/build-windows}"
mkdir -p "$VELTMOOR_BUILD_WINDOWS"
VELTMOOR_BUILD_WINDOWS="$(cd "$VELTMOOR_BUILD_WINDOWS" && pwd)"
source "$VELTMOOR_ROOT/scripts/windows-env.sh"

mingw=x86_64-w64-mingw32
deps="$VELTMOOR_BUILD_WINDOWS/deps"

# Debian's JUCE leaves zlib, libpng and libjpeg to the system, which on Windows means static
# MinGW builds of Debian's own sources (zlib comes packaged).
build_dependencies() {
    bash "$VELTMOOR_ROOT/scripts/fetch-sources.sh" libpng1.6 libjpeg-turbo
    local png="$VELTMOOR_SOURCES_DIR/libpng1.6-1.6.39"
    local jpeg="$VELTMOOR_SOURCES_DIR/libjpeg-turbo-2.1.5"

    local common=(
        -G Ninja
        -DCMAKE_TOOLCHAIN_FILE="$VELTMOOR_ROOT/cmake/mingw-w64-x86_64.cmake"
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_COMPILER_LAUNCHER=ccache
        -DCMAKE_INSTALL_PREFIX="$deps"
        # Should their configure run a program, it runs in our prefixes, never in ~/.wine.
        -DCMAKE_CROSSCOMPILING_EMULATOR="bash;$VELTMOOR_ROOT/scripts/wine-slot.sh;$VELTMOOR_WINE_SLOTS"
    )
    cmake -S "$jpeg" -B "$deps/build/jpeg" "${common[@]}" -Wno-dev \
        -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=ON >/dev/null
    cmake --build "$deps/build/jpeg" --parallel "$VELTMOOR_JOBS" --target install >/dev/null
    # JUCE defines JPEG_INTERNALS, which includes a header the install leaves out.
    cp "$jpeg/jpegint.h" "$deps/include/"

    cmake -S "$png" -B "$deps/build/png" "${common[@]}" -Wno-dev \
        -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="/usr/$mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$mingw/include" >/dev/null
    cmake --build "$deps/build/png" --parallel "$VELTMOOR_JOBS" --target install >/dev/null

    rm -rf "$deps/build"
    touch "$deps/.built"
}
veltmoor_wine_prefixes
[ -f "$deps/.built" ] || build_dependencies

cmake -S "$VELTMOOR_ROOT" -B "$VELTMOOR_BUILD_WINDOWS" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$VELTMOOR_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DVELTMOOR_WINDOWS_DEPS="$deps" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="bash;$VELTMOOR_ROOT/scripts/wine-slot.sh;$VELTMOOR_WINE_SLOTS" \
    -DVELTMOOR_BUILD_TESTS="${VELTMOOR_BUILD_TESTS:-ON}" \
    "$@"
cmake --build "$VELTMOOR_BUILD_WINDOWS" --parallel "$VELTMOOR_JOBS"
