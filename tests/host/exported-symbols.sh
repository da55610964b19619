#!/usr/bin/env bash
# Fails when a plug-in binary exports any symbol but the given entry points, or lacks one of them.
#
# usage: exported-symbols.sh <binary> <entry point>...
set -euo pipefail

binary="$1"
shift
[ -f "$binary" ] || { echo "FAIL: no binary at $binary" >&2; exit 1; }

expected="$(printf '%s\n' "$@" | sort -u)"
if [ "$(head -c 2 "$binary")" = "MZ" ]; then
    # A Windows DLL: the names of its export table.
    exported="$(x86_64-w64-mingw32-objdump -p "$binary" \
        | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
        | sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort -u)"
else
    # --format=posix prints the name first; -D: the dynamic symbol table, what a host can bind to.
    exported="$(nm -D --defined-only --format=posix "$binary" | awk '{ print $1 }' | sort -u)"
fi

extra="$(comm -13 <(echo "$expected") <(echo "$exported"))"
missing="$(comm -23 <(echo "$expected") <(echo "$exported"))"

status=0
if [ -n "$extra" ]; then
    echo "FAIL: $(wc -l <<<"$extra") exported symbols beyond the entry points, for example:" >&2
    head -n 40 <<<"$extra" | c++filt | sed 's/^/  /' >&2
    status=1
fi
if [ -n "$missing" ]; then
    echo "FAIL: entry points not exported:" >&2
    sed 's/^/  /' <<<"$missing" >&2
    status=1
fi
[ $status -ne 0 ] || echo "$(basename "$binary"): exports exactly $(echo "$expected" | tr '\n' ' ')"
exit $status
