#!/usr/bin/env bash
# Starts the Standalone app on a virtual display with no audio device, takes a screenshot of
# the screen and checks that the editor's window shows at its stored scale with the artwork in it.
#
# usage: standalone-window.sh <Standalone app> <background PNG> <screenshot to write>
set -euo pipefail

app="$1"
background="$2"
screenshot="$3"

if [ -z "${VELTMOOR_UNDER_XVFB:-}" ]; then
    export VELTMOOR_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh home: the app's own settings, presets and the user's window scale start empty.
export HOME="$work/home"
mkdir -p "$HOME"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
    exit 1
}

# The window scale is shared by all users: /var/.VeltmoorV2 when it can be written (root),
# the user's own file otherwise. Expect what is stored there, 0.75 when nothing is.
if [ -w /var ] || [ -w /var/.VeltmoorV2 ]; then
    scale_file=/var/.VeltmoorV2/VeltmoorV2.settings
else
    scale_file="$HOME/.VeltmoorV2/VeltmoorV2.settings"
fi
ratio=0.75
if [ -f "$scale_file" ]; then
    stored="$(sed -n 's/.*name="sizeRatio" val="\([^"]*\)".*/\1/p' "$scale_file" | head -n 1)"
    if [ -n "$stored" ] && awk -v r="$stored" 'BEGIN { exit !(r + 0 > 0 && r + 0 < 10) }'; then
        ratio="$stored"
    fi
fi
read -r want_width want_height < <(awk -v r="$ratio" \
    'function round(x) { return int(x + 0.5) } BEGIN { print round(1100 * r), round(444 * r) }')
echo "stored scale $ratio: expecting an editor of $want_width x $want_height"

"$app" >"$work/app.log" 2>&1 &
pid=$!

# Wait for the app's top-level window to be mapped. Its title is a UTF-8 name, which
# "xwininfo -name" does not match: look it up in the window tree.
window=""
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || fail "the app exited early"
    window="$(xwininfo -root -children 2>/dev/null | awk '/"VeltmoorV2"/ { print $1; exit }')"
    if [ -n "$window" ] && xwininfo -id "$window" | grep -q "Map State: IsViewable"; then
        break
    fi
    window=""
    sleep 0.2
done
[ -n "$window" ] || fail "no window named VeltmoorV2 appeared"

# Let the editor paint its first frames.
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the app exited after showing its window"

geometry="$(xwininfo -id "$window")"
field() { sed -n "s/^ *$1: *\(-\{0,1\}[0-9]*\).*/\1/p" <<<"$geometry" | head -n 1; }
x="$(field 'Absolute upper-left X')"
y="$(field 'Absolute upper-left Y')"
width="$(field 'Width')"
height="$(field 'Height')"
echo "window at $x,$y size $width x $height"

import -window root "$work/screen.png"

# The window holds the editor plus JUCE's frame: a thin border, a title bar and the
# "input muted" note above the editor. Its width is the editor's plus at most the borders.
[ "$width" -ge "$want_width" ] && [ "$width" -le $((want_width + 16)) ] \
    || fail "window width $width, expected the editor's $want_width plus a border"
[ "$height" -ge "$want_height" ] && [ "$height" -le $((want_height + 120)) ] \
    || fail "window height $height, expected the editor's $want_height plus title and note"

# The editor fills the bottom of the window, inside the border.
border=$(((width - want_width) / 2))
editor_x=$((x + border))
editor_y=$((y + height - border - want_height))
convert "$work/screen.png" -crop "${want_width}x${want_height}+${editor_x}+${editor_y}" +repage \
    "$work/editor.png"

# Not blank: the picture varies.
spread="$(convert "$work/editor.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "the editor area is blank (deviation $spread)"

# And it is our artwork: close to the background image at the same size (the controls differ).
convert "$background" -resize "${want_width}x${want_height}!" "$work/expected.png"
# (compare exits with 1 when the pictures differ at all.)
distance="$( (compare -metric RMSE "$work/editor.png" "$work/expected.png" null: 2>&1 || true) \
    | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')"
echo "editor area: grey deviation $spread, distance to the background art $distance"
awk -v d="$distance" 'BEGIN { exit !(d < 0.13) }' || fail "the editor area does not show the background art"

# The screenshot: the whole window, frame and all.
convert "$work/screen.png" -crop "${width}x${height}+${x}+${y}" +repage "$screenshot"
echo "screenshot: $screenshot"
