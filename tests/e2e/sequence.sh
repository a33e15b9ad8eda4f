#!/bin/bash
# The opening run: frames 0 to 25 and round again, one step forward at a time, at about 25
# frames a second.
source "$(dirname "$0")/lib.sh"

start_xvfb
start_kavro
watch 2500
note "seen: $SEEN"
# shellcheck disable=SC2086
set -- $SEEN
[ $# -ge 30 ] || fail "only $# frames in 2.5 s: $SEEN"
[ $# -le 150 ] || fail "$# frames in 2.5 s, far above the start pace: $SEEN"
expect_pattern "the opening run" "$SEEN" '^1( 1)*$'
[[ " $SEEN " == *" 25 0 "* ]] || fail "no wrap from frame 25 to frame 0: $SEEN"
expect_running "after the opening run"
note "ok"
