#!/usr/bin/env bash
# Set up, build, and run every test. The tests write presets and settings into a fresh HOME.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

veltmoor_configure_and_build

test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
cd "$VELTMOOR_BUILD"
HOME="$test_home" ctest --output-on-failure --parallel "$VELTMOOR_JOBS" "$@"
