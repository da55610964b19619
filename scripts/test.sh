#!/usr/bin/env bash
# Set up, build, and run every test: the sanitizer and fuzz jobs (scripts/sanitize.sh), then the
# whole suite in the main build. The tests write presets and settings into a fresh HOME.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

bash "$VELTMOOR_ROOT/scripts/sanitize.sh"

veltmoor_configure_and_build

test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
cd "$VELTMOOR_BUILD"
HOME="$test_home" ctest --output-on-failure --parallel "$VELTMOOR_JOBS" "$@"
