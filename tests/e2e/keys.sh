#!/bin/bash
# The keys: stop and step forward (". * space"), stop and step back ("/"), start forward
# (", +"), start backward ("-"), keys that do nothing, and ESC.
source "$(dirname "$0")/lib.sh"

IGNORED=(a Z 5 equal underscore Return BackSpace)

# press_still WHAT KEY STEP: on a stopped sequence, KEY moves the frame by STEP and it stays.
press_still() {
    expect_step "$1" "$3" key "$2"
}

# press_watch WHAT MS KEY...: watches the frames for MS milliseconds while the keys are typed;
# sets SEEN.
press_watch() {
    local what=$1 ms=$2
    shift 2
    watch_start "$ms"
    key "$@"
    watch_end
    note "$what: $SEEN"
}

# press_expect WHAT MS REGEX RESET KEY...: as press_watch, and the steps seen must match REGEX.
# When they do not but a look at the window came late ("?", a busy machine), RESET puts the
# program back in the state before, and the keys are tried again, up to three times in all.
press_expect() {
    local what=$1 ms=$2 pattern=$3 reset=$4
    shift 4
    for _ in 1 2 3; do
        press_watch "$what" "$ms" "$@"
        matches "$SEEN" "$pattern" && return 0
        [[ "$SEEN" == *"?"* ]] || break
        note "$what: a look at the window came late; again"
        "$reset"
    done
    expect_pattern "$what" "$SEEN" "$pattern"
}

# Resets for press_expect.
restart() {
    key Escape
    expect_exit 0 5 "ESC"
    start_kavro
}
stop_forward_run() {
    key period
    sleep "$SETTLE"
    still_frame '"." in a forward run'
}
stop_backward_run() {
    key slash
    sleep "$SETTLE"
    still_frame '"/" in a backward run'
}

start_xvfb

# In the opening run "/" shows the frame before the one on show and stops there.
start_kavro
press_expect '"/" in the opening run' 600 '^([1?] )*-1$' restart slash
still_frame '"/" in the opening run'
restart

# In the opening run "." stops the sequence one frame on.
press_watch '"." in the opening run' 600 period
expect_pattern '"." in the opening run' "$SEEN" '^[1?]( [1?])*$'
still_frame '"." in the opening run'

# Stopped: each of ". * space" steps one frame forward, "/" one frame back.
for k in period asterisk space period; do press_still "\"$k\" when stopped" "$k" 1; done
for k in slash slash; do press_still '"/" when stopped' "$k" -1; done

# Stopped: other keys change nothing.
before=$FRAME
key "${IGNORED[@]}"
sleep "$SETTLE"
still_frame "keys that do nothing, when stopped"
[ "$FRAME" = "$before" ] || fail "keys that do nothing moved the frame from $before to $FRAME"

# "," and "+" start forward: two frames on in the first pass, then one at a time; "." then
# stops on the frame on show.
for k in comma plus; do
    press_expect "\"$k\" when stopped" 700 '^2( [1?])+$' stop_forward_run "$k"
    press_watch "\".\" in a forward run" 400 period
    expect_pattern '"." in a forward run' "$SEEN" '^([1?] )*[1?]$|^$'
    still_frame '"." in a forward run'
done

# "-" starts backward: two frames back in the first pass, then one at a time.
press_expect '"-" when stopped' 700 '^-2( (-1|[?]))+$' stop_backward_run minus

# Keys that do nothing leave a run running.
press_watch "keys that do nothing, in a backward run" 900 "${IGNORED[@]}"
expect_pattern "keys that do nothing, in a backward run" "$SEEN" '^(-1|[?])( (-1|[?])){8,}$'

# "/" stops a backward run on the frame on show; a second "/" steps one back.
press_watch '"/" in a backward run' 400 slash
expect_pattern '"/" in a backward run' "$SEEN" '^((-1|[?]) )*(-1|[?])$|^$'
still_frame '"/" in a backward run'
press_still '"/" when stopped after a backward run' slash -1

key Escape
expect_exit 0 5 "ESC"
note "ok"
