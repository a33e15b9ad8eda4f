#!/bin/bash
# Displays other than a 24-bit one with MIT-SHM. Without MIT-SHM (frames sent through the
# connection) the frames match their decodes pixel for pixel; on a 16-bit screen each pixel is
# within the rounding of 5-6-5 colour of its decode; on both a whole round is shown and a stopped
# sequence steps. An 8-bit screen (a colour map) cannot show the frames: one line, status 2.
source "$(dirname "$0")/lib.sh"

# What, Xvfb's depth and options, xprobe's options.
CASES=(
    "no MIT-SHM|24 -extension MIT-SHM|"
    "16-bit screen|16|--depth16"
)

for case in "${CASES[@]}"; do
    IFS='|' read -r what server options <<<"$case"
    read -r -a server <<<"$server"
    read -r -a PROBE_OPTIONS <<<"$options"
    start_xvfb "${server[@]}"
    # The display is as the case says, so that the checks below are about it.
    if [ "$what" = "no MIT-SHM" ]; then
        ! xdpyinfo -queryExtensions | grep -q MIT-SHM || fail "$what: the display has MIT-SHM"
    fi
    start_kavro
    depth=$(xwininfo -id "$WID" | awk '/Depth:/ { print $2 }')
    [ "$depth" = "${server[0]}" ] || fail "$what: the window's depth is $depth"
    expect_round "$what"
    stop_sequence "$what: \".\" in the opening run"
    expect_step "$what: \".\" when stopped" 1 key period
    key Escape
    expect_exit 0 5 "$what: ESC"
    stop_xvfb
done

PROBE_OPTIONS=()
start_xvfb 8
launch_kavro
expect_exit 2 5 "8-bit screen"
expect_message "8-bit screen" "kavro: cannot open a window: "
note "8-bit screen: $(cat "$E2E_TMP/kavro.log")"
note "ok"
