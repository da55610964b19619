#!/usr/bin/env bash
# Set up, build, install the plug-ins for this user, and start the Standalone app when there is
# a display.
set -euo pipefail
# A tree of its own without the tests: the installed plug-ins carry no test-only settings.
VELTMOOR_BUILD="${VELTMOOR_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-release}"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

veltmoor_configure_and_build -DVELTMOOR_BUILD_TESTS=OFF

artefacts="$VELTMOOR_BUILD/VeltmoorV2_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/VeltmoorV2.vst3" "$HOME/.lv2/VeltmoorV2.lv2"
cp -r "$artefacts/VST3/VeltmoorV2.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/VeltmoorV2.lv2" "$HOME/.lv2/"
echo "installed: $HOME/.vst3/VeltmoorV2.vst3 and $HOME/.lv2/VeltmoorV2.lv2"

standalone="$artefacts/Standalone/VeltmoorV2"
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
    exec "$standalone"
else
    echo "no display: start the Standalone app with $standalone"
fi
