#!/bin/bash
# The opening run: frames 0 to 25 and round again, one step forward at a time, not faster than
# about 25 frames a second.
source "$(dirname "$0")/lib.sh"

start_xvfb
start_kavro
# A whole round and a little more; the pace depends on the machine, so allow up to 10 s.
watch_start 10000 "$WID" --until 30
watch_end
note "seen: $SEEN ($WATCH_NOTE)"
# shellcheck disable=SC2086
set -- $SEEN
[ $# -ge 30 ] || fail "only $# frames in 10 s: $SEEN"
# One step forward at a time; under heavy load a look may come late ("?"), but rarely.
expect_pattern "the opening run" "$SEEN" '^1( [1?])*$'
gaps=$(grep -o '?' <<<"$SEEN" | wc -l)
[ "$gaps" -le 2 ] || fail "watching fell behind $gaps times: $SEEN"
[[ " $SEEN " == *" 25 0 "* ]] || fail "no wrap from frame 25 to frame 0: $SEEN"
# At the start pace a frame is held for a count of 1000000, about 40 ms: never 60 a second.
seconds=$(sed -n 's/.* in \([0-9.]*\) s,.*/\1/p' <<<"$WATCH_NOTE")
at_least "$seconds" 0.45 "seconds for 30 frames at the start pace"
expect_running "after the opening run"
note "ok"
