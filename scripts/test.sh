#!/usr/bin/env bash
# Set up, build, and run every test: the sanitizer and fuzz jobs (scripts/sanitize.sh), the whole
# suite in the main build, then the Windows build's suite under wine (scripts/build-windows.sh).
# The tests write presets and settings into a fresh HOME (Windows ones into their Wine prefixes).
#
# The two builds check each other: each writes a render, a state and a preset into a shared
# folder, and each reads the other's. The Linux readers run last, once the Windows files exist.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

bash "$VELTMOOR_ROOT/scripts/sanitize.sh"

veltmoor_configure_and_build

VELTMOOR_BUILD_WINDOWS="${VELTMOOR_BUILD_WINDOWS:-$VELTMOOR_ROOT/build-windows}"
VELTMOOR_BUILD_WINDOWS="$VELTMOOR_BUILD_WINDOWS" bash "$VELTMOOR_ROOT/scripts/build-windows.sh"

test_home="$(mktemp -d)"
export VELTMOOR_EXCHANGE_DIR="$(mktemp -d)"
trap 'rm -rf "$test_home" "$VELTMOOR_EXCHANGE_DIR"' EXIT
readers='^(CrossPlatformRead|PresetExchangeRead)\.'

cd "$VELTMOOR_BUILD"
HOME="$test_home" ctest --output-on-failure --parallel "$VELTMOOR_JOBS" -E "$readers" "$@"

source "$VELTMOOR_ROOT/scripts/windows-env.sh"
veltmoor_wine_prefixes   # warm: a cold Wine server makes the first tests slow
cd "$VELTMOOR_BUILD_WINDOWS"
HOME="$test_home" ctest --output-on-failure --parallel "$VELTMOOR_JOBS" "$@"

cd "$VELTMOOR_BUILD"
HOME="$test_home" ctest --output-on-failure -R "$readers"
