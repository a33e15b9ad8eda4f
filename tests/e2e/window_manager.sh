#!/bin/bash
# Under a window manager (openbox): the window is framed, with the caption in its title bar; a
# size forced from outside leaves the client area at 804 x 603 and the frame on show; once the
# window is activated (here after it was minimized) it shows a frame and keys reach it; the
# manager's close ends the program with status 0.
source "$(dirname "$0")/lib.sh"

start_xvfb
start_window_manager
start_kavro

# Framed: a parent other than the root, and a title bar above the client area.
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
parent=$(xwininfo -tree -id "$WID" | awk '/Parent window id:/ { print $4 }')
[ "$parent" != "$root" ] || fail "the window manager has not framed the window"
extents=$(xprop -id "$WID" _NET_FRAME_EXTENTS)
top=$(sed -n 's/.* = [0-9]*, [0-9]*, \([0-9]*\), [0-9]*$/\1/p' <<<"$extents")
[ "${top:-0}" -gt 0 ] || fail "no title bar: $extents"
for property in WM_NAME _NET_WM_NAME _NET_WM_VISIBLE_NAME; do
    value=$(xprop -id "$WID" "$property")
    [[ "$value" == "$property("*") = \"$CAPTION\"" ]] || fail "caption in $property is not exact: $value"
done

# A size forced from outside: the manager holds the window to its fixed size.
xdotool windowsize "$WID" 400 300 || fail "xdotool windowsize failed"
sleep "$SETTLE"
geometry=$(xwininfo -id "$WID" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$geometry" = 804x603 ] || fail "after xdotool windowsize 400 300 the client area is $geometry"
await_frame
probe frame "$WID" >/dev/null || fail "after xdotool windowsize the window shows no frame"

# Minimized, then activated: it shows a frame again, and keys reach it.
# (--sync waits for the manager; a bound keeps a manager that never answers from hanging the test.)
timeout 5 xdotool windowminimize --sync "$WID" || fail "cannot minimize the window"
# (xdotool reports, harmlessly, that the window was not yet the active one.)
timeout 5 xdotool windowactivate --sync "$WID" 2>/dev/null || fail "cannot activate the window"
await_frame
probe frame "$WID" >/dev/null || fail "once activated again, the window shows no frame"
stop_sequence '"." once activated'
expect_step '"." when stopped, once activated' 1 key period

wmctrl -c "Kavro opposed-piston" || fail "wmctrl found no window to close"
expect_exit 0 5 "the window manager's close (wmctrl -c)"
note "ok"
