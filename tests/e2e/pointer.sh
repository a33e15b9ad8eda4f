#!/bin/bash
# The pointer: in normal mode its place sets the pace; a click turns scrub mode on, where each
# move stops the sequence or steps it (down or sideways forward, up back); a second click brings
# back the motion of the moment scrub mode was turned on; a double-click ends.
source "$(dirname "$0")/lib.sh"

# move_still WHAT X Y STEP: in scrub mode, a move to (X, Y) moves a stopped frame by STEP.
move_still() {
    local before=$FRAME
    move "$2" "$3"
    sleep "$SETTLE"
    still_frame "$1"
    expect_steps "$1" "$before $FRAME" "$4"
}

# scrub_steps: the scrub steps that every scrubbing spell below makes, from a stopped sequence.
scrub_steps() {
    move_still "scrub: a move down" 400 130 1
    move_still "scrub: a move up" 400 120 -1
    move_still "scrub: a move sideways" 420 120 1
    move_still "scrub: a move up" 420 90 -1
    local before=$FRAME y
    # Apart enough that each move is handled in a pass of its own.
    for y in 100 110 120 130 140; do
        move 420 "$y"
        sleep 0.05
    done
    sleep "$SETTLE"
    still_frame "scrub: five moves down"
    expect_steps "scrub: five moves down" "$before $FRAME" 5
}

start_xvfb

# Opening run: a move over the picture (normal mode), a click, then the first move in scrub
# mode steps one on and stops.
start_kavro
move 400 100
click
move 400 110
sleep "$SETTLE"
still_frame "scrub: the first move in the opening run"
scrub_steps

# The second click brings back the opening run: forward again.
click
expect_direction "the opening run after scrubbing" forward

# Normal mode: frames run faster with the pointer near the top-left corner of the picture (a
# count near 0) than near its bottom-right corner (about 10,400), and both far faster than at
# the start pace of about 25 a second. The two places are measured in turn, twice each.
fast=0
slow=0
for _ in 1 2; do
    move 3 3
    sleep "$SETTLE"
    pace 500
    fast=$(awk -v a="$fast" -v b="$PACE" 'BEGIN { print a + b / 2 }')
    move 801 601
    sleep "$SETTLE"
    pace 500
    slow=$(awk -v a="$slow" -v b="$PACE" 'BEGIN { print a + b / 2 }')
done
note "pace: near the top-left corner $fast frames/s, near the bottom-right corner $slow frames/s"
at_least "$slow" 100 "frames per second with the pointer near the bottom-right corner"
at_least "$fast" "$(awk -v s="$slow" 'BEGIN { print s * 1.2 }')" \
    "frames per second near the top-left corner against 1.2 x those near the bottom-right corner"

double_click
expect_exit 0 5 "double-click in normal mode"

# Backward run: scrubbing stops it on the frame on show, and the second click brings it back.
start_kavro
key minus
move 400 100
click
move 400 110
sleep "$SETTLE"
still_frame "scrub: the first move in a backward run"
scrub_steps
click
expect_direction "the backward run after scrubbing" backward

# A double-click in scrub mode ends as well.
click
double_click
expect_exit 0 5 "double-click in scrub mode"
note "ok"
