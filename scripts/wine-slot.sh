#!/usr/bin/env bash
# Runs a Windows program under wine in a prefix that no other program of the build or the tests
# is using meanwhile. The Windows tree's emulator (CMAKE_CROSSCOMPILING_EMULATOR).
#
# usage: wine-slot.sh <slots folder> <program.exe> [arguments...]
#
# The slots folder holds copies of one Wine prefix (slot0, slot1...; scripts/windows-env.sh makes
# them). The documents folder belongs to the prefix and JUCE takes it from Windows, not from HOME,
# so tests in parallel get a prefix each, and a test may empty the documents folder it finds
# (VELTMOOR_DISPOSABLE_DOCUMENTS).
set -u

slots="$1"
shift

count=0
while [ -d "$slots/slot$count" ]; do
    count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
    echo "wine-slot: no Wine prefix in $slots (scripts/build-windows.sh makes them)" >&2
    exit 1
fi

# A free slot if there is one, else wait for one.
chosen=""
for ((i = 0; i < count; i++)); do
    exec 9>"$slots/slot$i.lock"
    if flock -n 9; then
        chosen=$i
        break
    fi
done
if [ -z "$chosen" ]; then
    chosen=$(($$ % count))
    exec 9>"$slots/slot$chosen.lock"
    flock 9
fi

export WINEPREFIX="$slots/slot$chosen"
export HOME="$slots/home"          # wine writes menus and links under HOME: never the user's
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export VELTMOOR_DISPOSABLE_DOCUMENTS=1

# The lock stays with this shell: wine's server and services outlive the program and must not
# hold it. A stop for this shell stops the program.
wine "$@" 9>&- &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT
wait "$program"
status=$?
# wait returns early when a signal arrives: then wait for the program's end.
if kill -0 "$program" 2>/dev/null; then
    wait "$program"
    status=$?
fi
exit "$status"
