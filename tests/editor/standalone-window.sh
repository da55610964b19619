#!/usr/bin/env bash
# Starts the Standalone app on a virtual display with no audio device, takes a screenshot of
# the screen and checks that the editor's window shows at its stored scale with the background
# art and every control drawn on it.
#
# usage: standalone-window.sh <Standalone app> <background PNG> <screenshot to write> [launcher...]
# A launcher (the Windows tree's wine wrapper) runs a Windows app; it sees Unix paths on drive Z:.
set -euo pipefail

app="$1"
background="$2"
screenshot="$3"
shift 3
launcher=("$@")

if [ -z "${VELTMOOR_UNDER_XVFB:-}" ]; then
    export VELTMOOR_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$app" "$background" "$screenshot" "${launcher[@]}"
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

# A fresh home: the app's own settings and presets start empty.
export HOME="$work/home"
mkdir -p "$HOME"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
    exit 1
}

# The window scale in a folder of the test's own (test builds only), never the machine's shared
# file. A stored 1.0 (not the first-opening 0.75) shows the app reads it from there, and puts
# the controls on the background's own pixel grid.
mkdir -p "$work/settings"
export VELTMOOR_SETTINGS_FOLDER="$work/settings"
[ ${#launcher[@]} -eq 0 ] || VELTMOOR_SETTINGS_FOLDER="Z:$work/settings"
cat >"$work/settings/VeltmoorV2.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="sizeRatio" val="1.0"/>
</PROPERTIES>
XML
want_width=1100
want_height=444
echo "stored scale 1.0: expecting an editor of $want_width x $want_height"

"${launcher[@]}" "$app" >"$work/app.log" 2>&1 &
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

# Our artwork: close to the background image overall...
# (compare exits with 1 when the pictures differ at all.)
distance="$( (compare -metric RMSE "$work/editor.png" "$background" null: 2>&1 || true) \
    | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')"
echo "editor area: distance to the background art $distance"
awk -v d="$distance" 'BEGIN { exit !(d < 0.13) }' || fail "the editor area does not show the background art"

# ...and every control drawn over it: in each control's design rectangle the window differs
# from the bare background, while the logo corner, which has no control, matches it.
convert "$work/editor.png" "$background" -alpha off -compose difference -composite -colorspace Gray "$work/difference.png"
mean_difference() { # width height x y
    convert "$work/difference.png" -crop "$1x$2+$3+$4" +repage -format '%[fx:mean]' info:
}
logo="$(mean_difference 200 80 20 10)"
echo "logo corner: mean difference $logo"
awk -v m="$logo" 'BEGIN { exit !(m < 0.02) }' || fail "the logo corner differs from the background art ($logo)"

bare=""
while read -r name w h cx cy; do
    m="$(mean_difference "$w" "$h" "$cx" "$cy")"
    echo "$name: mean difference $m"
    awk -v m="$m" 'BEGIN { exit !(m > 0.01) }' || bare="$bare $name"
done <<'CONTROLS'
Knob1 182 175 260 97
Knob2 180 179 657 94
Knob3 79 77 139 116
Knob4 80 81 163 253
Knob5 80 78 881 114
Knob6 80 79 855 255
Knob7 54 55 463 231
Knob8 53 54 580 231
Power 65 41 518 195
Phase 30 19 534 243
TypeA 60 59 404 300
TypeB 61 61 480 297
TypeC 62 62 557 297
TypeD 62 62 636 298
Attack 57 32 739 334
PresetBox 215 45 280 390
Oversampling 90 33 740 397
CONTROLS
[ -z "$bare" ] || fail "only the background shows where these controls belong:$bare"

# The screenshot: the whole window, frame and all.
convert "$work/screen.png" -crop "${width}x${height}+${x}+${y}" +repage "$screenshot"
echo "screenshot: $screenshot"
