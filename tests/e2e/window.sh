#!/bin/bash
# The window: caption, size, fixed size, the frames it shows from the start, and its two ways of
# ending with status 0 (ESC, and the window manager's close).
source "$(dirname "$0")/lib.sh"

[ ${#CAPTION} = 146 ] || fail "the expected caption is not 146 characters"

start_xvfb
xdotool mousemove 1279 1023 || fail "cannot move the pointer"

# Watch from before the window appears, so that the first frames are seen.
watch_start 2000 any
"$KAVRO" >"$E2E_TMP/kavro.log" 2>&1 &
KAVRO_PID=$!
watch_result
read -r -a first <<<"$SEEN"
note "first frames: ${first[*]}"
# Before the first frame the window may show only its background; from then on only frames.
while [ "${#first[@]}" -gt 0 ] && { [ "${first[0]}" = none ] || [ "${first[0]}" = "?" ]; }; do
    first=("${first[@]:1}")
done
[ "${#first[@]}" -gt 0 ] || fail "no frame shown within 2 s of the window appearing: $WATCH_NOTE"
[ "${first[0]}" -le 2 ] || fail "the first frame seen is ${first[0]}, expected frame 0 or just after"
[[ " ${first[*]} " != *" none "* ]] || fail "a look at the window matched no frame: ${first[*]}"
expect_pattern "the opening run" "${first[*]}" '^[1?]( [1?])*$'

WID=$("$XPROBE" find "$KAVRO_PID" 5000) || fail "no 804 x 603 window"

name=$(xprop -id "$WID" WM_NAME) || fail "cannot read WM_NAME"
[ "$name" = "WM_NAME(STRING) = \"$CAPTION\"" ] || [ "$name" = "WM_NAME(UTF8_STRING) = \"$CAPTION\"" ] ||
    fail "caption is not exact: $name"
netname=$(xprop -id "$WID" _NET_WM_NAME)
case "$netname" in
*"not found"*) ;;
*) [ "$netname" = "_NET_WM_NAME(UTF8_STRING) = \"$CAPTION\"" ] || fail "_NET_WM_NAME is not exact: $netname" ;;
esac

geometry=$(xwininfo -id "$WID" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$geometry" = 804x603 ] || fail "client area is $geometry, expected 804x603"

hints=$(xprop -id "$WID" WM_NORMAL_HINTS)
grep -q "minimum size: 804 by 603" <<<"$hints" || fail "no minimum size of 804 x 603: $hints"
grep -q "maximum size: 804 by 603" <<<"$hints" || fail "no maximum size of 804 x 603: $hints"

# Outside the frame's place the window shows the same border whatever the frame.
border_a=$("$XPROBE" border "$WID") || fail "something is drawn over the border: $border_a"
sleep 0.2
border_b=$("$XPROBE" border "$WID") || fail "something is drawn over the border: $border_b"
[ "$border_a" = "$border_b" ] || fail "the border changes with the frame: $border_a / $border_b"

focus_window
key Escape
expect_exit 0 5 "ESC"

start_kavro
close_window
expect_exit 0 5 "the window manager's close"
note "ok"
