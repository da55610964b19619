#!/usr/bin/env bash
# Fails when a plug-in binary needs a shared library beyond the given ones, or when Highway shows
# in its dynamic symbol table: a Highway symbol there, defined or undefined, would bind to
# another copy of Highway loaded in the host (another plug-in's, or the system's libhwy), so its
# target dispatch state would be shared, or the plug-in would not load where libhwy is missing.
#
# usage: linked-libraries.sh <binary> <allowed library (soname)>...
set -euo pipefail

binary="$1"
shift
[ -f "$binary" ] || { echo "FAIL: no binary at $binary" >&2; exit 1; }

# The libraries the binary itself names (DT_NEEDED), not what those pull in: the loader
# resolves the rest from the machine's own packages.
needed="$(LC_ALL=C readelf --dynamic --wide "$binary" \
    | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p' | sort -u)"
[ -n "$needed" ] || { echo "FAIL: readelf found no needed libraries in $binary" >&2; exit 1; }
allowed="$(printf '%s\n' "$@" | sort -u)"
extra="$(comm -13 <(echo "$allowed") <(echo "$needed"))"

hwy_symbols="$(nm -D --format=posix "$binary" | awk '{ print $1 }' | grep -i 'hwy' || true)"

status=0
if [ -n "$extra" ]; then
    echo "FAIL: $(basename "$binary") needs libraries beyond the allowed ones:" >&2
    sed 's/^/  /' <<<"$extra" >&2
    status=1
fi
if [ -n "$hwy_symbols" ]; then
    echo "FAIL: $(wc -l <<<"$hwy_symbols") Highway symbols in the dynamic symbol table, for example:" >&2
    head -n 20 <<<"$hwy_symbols" | c++filt | sed 's/^/  /' >&2
    status=1
fi
[ $status -ne 0 ] || echo "$(basename "$binary"): needs only $(echo "$needed" | tr '\n' ' ')"
exit $status
