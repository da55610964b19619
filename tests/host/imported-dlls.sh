#!/usr/bin/env bash
# Fails when a Windows binary imports a DLL that Windows itself does not provide (the MinGW
# runtime, zlib...): the plug-in must run from its bundle alone.
#
# usage: imported-dlls.sh <binary> <system32 folder of a Wine prefix>
set -euo pipefail

binary="$1"
system="$2"
[ -f "$binary" ] || { echo "FAIL: no binary at $binary" >&2; exit 1; }
[ -d "$system" ] || { echo "FAIL: no system folder at $system" >&2; exit 1; }

imports="$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -fu)"
[ -n "$imports" ] || { echo "FAIL: no import table in $binary" >&2; exit 1; }

foreign=""
while read -r dll; do
    # Wine's own copies stand for Windows' system DLLs; names compare without case, as on Windows.
    if ! find "$system" -maxdepth 1 -iname "$dll" | grep -q .; then
        foreign="$foreign $dll"
    fi
done <<<"$imports"

if [ -n "$foreign" ]; then
    echo "FAIL: $(basename "$binary") imports DLLs that Windows does not ship:$foreign" >&2
    exit 1
fi
echo "$(basename "$binary") imports only system DLLs: $(echo $imports)"
