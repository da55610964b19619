# The Wine prefixes that the Windows tree's build steps and tests run in (scripts/wine-slot.sh),
# inside the build tree. Sourced with VELTMOOR_BUILD_WINDOWS and VELTMOOR_JOBS set.

VELTMOOR_WINE_SLOTS="$VELTMOOR_BUILD_WINDOWS/wine"

# One prefix per parallel job. A new prefix links Documents, Desktop, Music... to the Unix home:
# it is made with a scratch home in the tree, and the links become plain folders of the prefix.
# No persistent server (-p): the services it starts would hold the test runner's output pipe.
veltmoor_wine_prefixes() {
    local count="${1:-$VELTMOOR_JOBS}"
    local home="$VELTMOOR_WINE_SLOTS/home"
    local first="$VELTMOOR_WINE_SLOTS/slot0"
    mkdir -p "$home"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

    if [ ! -f "$first/.ready" ]; then
        rm -rf "$first"
        HOME="$home" WINEPREFIX="$first" wine wineboot --init >/dev/null 2>&1
        HOME="$home" WINEPREFIX="$first" wineserver -w
        local link
        for link in "$first"/drive_c/users/*/*; do
            if [ -L "$link" ]; then
                rm "$link"
                mkdir "$link"
            fi
        done
        touch "$first/.ready"
    fi

    local i
    for ((i = 1; i < count; i++)); do
        if [ ! -f "$VELTMOOR_WINE_SLOTS/slot$i/.ready" ]; then
            rm -rf "$VELTMOOR_WINE_SLOTS/slot$i"
            cp -a "$first" "$VELTMOOR_WINE_SLOTS/slot$i"
        fi
    done

    # Warm every prefix's server up, so that the first program in each does not pay for it.
    for ((i = 0; i < count; i++)); do
        HOME="$home" WINEPREFIX="$VELTMOOR_WINE_SLOTS/slot$i" wine wineboot >/dev/null 2>&1 &
    done
    wait
}
