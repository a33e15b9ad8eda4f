#!/bin/bash
# A size forced from outside with no window manager to hold the window to its own: after
# xdotool windowsize 400 x 300 and back to 804 x 603 the window shows the right picture. Stopped,
# the same frame and border as before, and "." still steps; in a run, only frames, one step at a
# time. On a 24-bit screen and a 16-bit one.
source "$(dirname "$0")/lib.sh"

# squeeze WHAT: forces the window to 400 x 300, then back to 804 x 603.
squeeze() {
    xdotool windowsize "$WID" 400 300 || fail "$1: xdotool windowsize 400 300 failed"
    sleep "$SETTLE"
    xdotool windowsize "$WID" 804 603 || fail "$1: xdotool windowsize 804 603 failed"
    await_frame
}

# Xvfb's depth, xprobe's options.
for case in "24|" "16|--depth16"; do
    IFS='|' read -r depth options <<<"$case"
    read -r -a PROBE_OPTIONS <<<"$options"
    what="$depth-bit screen"
    start_xvfb "$depth"
    start_kavro
    stop_sequence "$what: \".\" in the opening run"
    before=$FRAME
    border=$("$XPROBE" border "$WID") || fail "$what: something is drawn over the border: $border"
    squeeze "$what, stopped"
    still_frame "$what: stopped, after the size was forced"
    [ "$FRAME" = "$before" ] || fail "$what: stopped on frame $before, shows frame $FRAME after the size was forced"
    after=$("$XPROBE" border "$WID") || fail "$what: after the size was forced, the border is not drawn: $after"
    [ "$after" = "$border" ] || fail "$what: the border changed when the size was forced: $border / $after"
    expect_step "$what: \".\" when stopped, after the size was forced" 1 key period

    key comma
    await_frame "$FRAME"
    squeeze "$what, in a run"
    expect_forward "$what: a forward run after the size was forced"
    key Escape
    expect_exit 0 5 "$what: ESC"
    stop_xvfb
done
note "ok"
