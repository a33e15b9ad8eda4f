# shellcheck shell=bash disable=SC2034  # variables set here (SETTLE, FRAME, SEEN, PACE) are read by the test scripts
# Shared functions of the end-to-end tests; sourced by each test script.
#
# The environment gives KAVRO (the program), XPROBE (tests/e2e/xprobe) and KAVRO_FRAMES (the
# directory of frame00.jpg ... frame25.jpg). Each script gets its own Xvfb display; every
# process started here is ended by its id when the script exits.

set -u
# E2E_TRACE=1 traces every command with the time, to see where a test spends its time.
if [ -n "${E2E_TRACE:-}" ]; then
    PS4='+ ${EPOCHREALTIME} '
    set -x
fi

: "${KAVRO:?KAVRO must name the program under test}"
: "${XPROBE:?XPROBE must name the xprobe tool}"
KAVRO_FRAMES=${KAVRO_FRAMES:-$PWD/frames}

E2E_NAME=$(basename "$0" .sh)
E2E_TMP=$(mktemp -d "/tmp/kavro-e2e-$E2E_NAME.XXXXXX")
XVFB_PID=""
KAVRO_PID=""
KAVRO_STATUS=""
WID=""
WATCH_PID=""
WATCHDOG_PID=""
WM_PID=""

# The window's caption.
CAPTION="    Kavro opposed-piston single-crankshaft single-cylinder full-balanced built-in-scavenging-pump air-cooled        Use . , / mouse    ESC to Quit"

# Time a command takes to act on the program: two to three frames at the start pace.
SETTLE=0.15

# fail MESSAGE: prints one line naming the test and what went wrong, and ends the test.
fail() {
    echo "FAIL [$E2E_NAME]: $*" >&2
    exit 1
}

# note MESSAGE: one line of progress.
note() {
    echo "[$E2E_NAME] $*"
}

# end_process PID: ends a process started here, forcibly if it does not end within a second.
end_process() {
    local pid=$1 i
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for i in $(seq 1 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

e2e_cleanup() {
    local pid
    for pid in "$WATCHDOG_PID" "$WATCH_PID" "$KAVRO_PID" "$WM_PID" "$XVFB_PID"; do end_process "$pid"; done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'fail "stopped by a signal, or by the time limit of ${E2E_LIMIT:-50} s"' INT TERM

# Ends the test with a clear line before ctest's own timeout would.
bash -c 'sleep "$0" & trap "kill $!; exit 0" TERM; wait $!; kill -TERM '"$$" "${E2E_LIMIT:-50}" >/dev/null 2>&1 &
WATCHDOG_PID=$!

[ -x "$KAVRO" ] || fail "program not found: $KAVRO"
[ -x "$XPROBE" ] || fail "xprobe not found: $XPROBE"
[ -f "$KAVRO_FRAMES/frame25.jpg" ] || fail "frames not found in $KAVRO_FRAMES"

# Options that every probe gets, such as --depth16 on a 16-bit screen.
PROBE_OPTIONS=()

# probe ARGS...: runs xprobe on the test's frames.
probe() {
    "$XPROBE" --frames "$KAVRO_FRAMES" "${PROBE_OPTIONS[@]}" "$@"
}

# start_xvfb [DEPTH [OPTION...]]: starts Xvfb with a screen of DEPTH bits (default 24) and the
# options given, on the first free display from :91 on, and exports DISPLAY.
# shellcheck disable=SC2120  # called with no arguments for the defaults
start_xvfb() {
    local n depth=${1:-24}
    [ $# -gt 0 ] && shift
    for n in $(seq 91 160); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "1280x1024x$depth" -nolisten tcp -noreset "$@" >"$E2E_TMP/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 1 100); do
            kill -0 "$XVFB_PID" 2>/dev/null || break
            # The display is ours once the server answers and its lock file holds our id.
            if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 &&
                [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$XVFB_PID" ]; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.05
        done
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
    done
    fail "could not start Xvfb on any display from :91 to :160"
}

# stop_xvfb [SIGNAL]: ends the test's Xvfb with SIGNAL (default TERM) and waits for it; removes
# the lock file and socket that a server killed outright leaves behind.
# shellcheck disable=SC2120  # called with no arguments for TERM
stop_xvfb() {
    local n=${DISPLAY#:}
    kill -"${1:-TERM}" "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$XVFB_PID" ]; then
        rm -f "/tmp/.X11-unix/X$n" "/tmp/.X$n-lock"
    fi
    XVFB_PID=""
}

# start_window_manager: starts openbox on the test's display (its files in the test's own
# directory) and waits until it manages the screen.
start_window_manager() {
    HOME=$E2E_TMP openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        kill -0 "$WM_PID" 2>/dev/null || break
        sleep 0.05
    done
    fail "openbox does not manage the screen: $(cat "$E2E_TMP/openbox.log")"
}

# launch_kavro [ULIMIT_OPTION...]: starts the program in the background under the limits given
# (options of ulimit, such as -n 4), its output in kavro.log; sets KAVRO_PID. Under limits it
# gets the standard three descriptors only, none that the test inherited (ctest passes some).
launch_kavro() {
    if [ $# -gt 0 ]; then
        (
            for fd in /proc/"$BASHPID"/fd/*; do
                fd=${fd##*/}
                [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
            done
            ulimit "$@" && exec "$KAVRO"
        ) >"$E2E_TMP/kavro.log" 2>&1 &
    else
        "$KAVRO" >"$E2E_TMP/kavro.log" 2>&1 &
    fi
    KAVRO_PID=$!
    KAVRO_STATUS=""
}

# start_kavro [ULIMIT_OPTION...]: starts the program (under the limits given, as launch_kavro)
# with the pointer off its window, waits until its window shows a frame, sets WID to that window
# and gives it the keyboard focus.
# shellcheck disable=SC2120  # called with no arguments for no limits
start_kavro() {
    # A pointer over the window when it appears would already count as a pointer move.
    xdotool mousemove 1279 1023 || fail "cannot move the pointer"
    launch_kavro "$@"
    # pid:PID finds the window again if the program replaces it while starting.
    local i shown="" limits=${*:+ under ulimit $*}
    for i in $(seq 1 50); do
        if probe frame "pid:$KAVRO_PID" >/dev/null 2>"$E2E_TMP/start.err"; then
            shown=yes
            break
        fi
        is_running || fail "the program ended while starting$limits: $(cat "$E2E_TMP/kavro.log")"
        sleep 0.1
    done
    [ -n "$shown" ] || fail "the window shows no frame after 5 s$limits: $(cat "$E2E_TMP/start.err")"
    WID=$("$XPROBE" find "$KAVRO_PID" 1000) || fail "the program's window went away"
    focus_window
}

# focus_window: gives the window the keyboard focus (there is no window manager).
focus_window() {
    timeout 5 xdotool windowfocus --sync "$WID" || fail "cannot focus window $WID"
}

# still_frame WHAT: sets FRAME to the frame on show after checking that it stays for 300 ms.
still_frame() {
    FRAME=$(probe still "$WID" 300) ||
        fail "$1: expected the frames to stand still, saw '$FRAME' 300 ms apart"
}

# await_frame [NOT]: waits up to 2 s for the window to show a frame (other than frame NOT): a
# busy machine can hold the program back. What it then shows is for the caller to check.
await_frame() {
    local now
    for _ in $(seq 1 40); do
        now=$(probe frame "$WID" 2>/dev/null) && [ "$now" != "${1:-}" ] && return 0
        sleep 0.05
    done
}

# expect_step WHAT STEP COMMAND...: on a stopped sequence, with FRAME on show, runs the command
# (which types a key, say) and fails unless the frame on show then moved by STEP (0: not at all)
# and stays; sets FRAME to it.
expect_step() {
    local what=$1 step=$2 before=$FRAME
    shift 2
    "$@"
    [ "$step" = 0 ] || await_frame "$before"
    sleep "$SETTLE"
    still_frame "$what"
    expect_steps "$what" "$before $FRAME" "$step"
}

# stop_sequence WHAT: types "." to stop a run, or step the opening run, and sets FRAME to the
# frame it then stands still on (within 2 s: a busy machine can hold the program back).
stop_sequence() {
    key period
    sleep "$SETTLE"
    for _ in 1 2 3 4 5; do
        FRAME=$(probe still "$WID" 300) && return 0
    done
    fail "$1: expected the frames to stand still, saw '$FRAME' 300 ms apart"
}

# key NAME...: types keys (xdotool key names) into the focused window.
key() {
    xdotool key --delay 30 "$@" || fail "xdotool key $* failed"
}

# move X Y: moves the pointer to client pixel (X, Y) of the window.
move() {
    xdotool mousemove --window "$WID" "$1" "$2" || fail "cannot move the pointer to $1,$2"
}

# click: one click of the left button where the pointer is.
click() {
    xdotool click 1 || fail "xdotool click failed"
}

# double_click: two quick clicks of the left button where the pointer is.
double_click() {
    xdotool click --repeat 2 --delay 80 1 || fail "xdotool double click failed"
}

# close_window: asks the window to close as a window manager's close button does.
close_window() {
    "$XPROBE" close "$WID" || fail "cannot send WM_DELETE_WINDOW"
}

# watch_start MS [TARGET [OPTION...]]: starts watching the frames of TARGET (default: the
# window WID) for MS milliseconds in the background and returns once watching has begun
# (for the target any, once xprobe is ready to look for the window).
watch_start() {
    local ms=$1 target=${2:-$WID}
    shift
    [ $# -gt 0 ] && shift
    rm -f "$E2E_TMP/watch.ready"
    probe --ready "$E2E_TMP/watch.ready" "$@" watch "$target" "$ms" >"$E2E_TMP/watch.out" \
        2>"$E2E_TMP/watch.err" &
    WATCH_PID=$!
    local i
    for i in $(seq 1 200); do
        [ -e "$E2E_TMP/watch.ready" ] && return 0
        kill -0 "$WATCH_PID" 2>/dev/null || break
        sleep 0.02
    done
    fail "watching did not start: $(cat "$E2E_TMP/watch.err")"
}

# watch_result: waits for the watching started by watch_start, sets SEEN to the frames seen
# (repeats collapsed, "none" for a look that matched no frame) and WATCH_NOTE to xprobe's
# summary line; returns xprobe's status.
watch_result() {
    wait "$WATCH_PID"
    local status=$?
    WATCH_PID=""
    SEEN=$(cat "$E2E_TMP/watch.out")
    WATCH_NOTE=$(cat "$E2E_TMP/watch.err")
    return "$status"
}

# watch_end: as watch_result, and fails the test if a look at the window matched no frame.
watch_end() {
    watch_result || fail "a look at the window matched no frame, or failed: $SEEN $WATCH_NOTE"
}

# pace MS: sets PACE to the passes of the loop per second over MS milliseconds, counted as the
# X server draws each frame (however fast the frames run).
pace() {
    PACE=$("$XPROBE" count "$WID" "$1" 2>"$E2E_TMP/count.err") ||
        fail "cannot count the drawings of the window: $(cat "$E2E_TMP/count.err")"
}

# expect_direction WHAT forward|backward: stops the program again and again, letting it run
# a short spell at a time, and fails unless over 20 spells that moved the frames, most moved
# them that way (and few the other: on a busy machine a spell can run long enough that a run
# of 14 or more frames looks like a short run the other way round the 26).
expect_direction() {
    local seen step with=0 against=0
    seen=$(probe steps "$KAVRO_PID" "$WID" 20 500 2>"$E2E_TMP/steps.err") ||
        fail "$1: cannot step the program: $seen $(cat "$E2E_TMP/steps.err")"
    for step in $seen; do
        [ "$step" = 13 ] && continue
        if { [ "$step" -gt 0 ] && [ "$2" = forward ]; } || { [ "$step" -lt 0 ] && [ "$2" = backward ]; }; then
            with=$((with + 1))
        else
            against=$((against + 1))
        fi
    done
    note "$1: steps over short spells: $seen"
    if [ "$with" -lt 14 ] || [ $((against * 4)) -gt "$with" ]; then
        fail "$1: expected the frames to run $2; steps over short spells: $seen"
    fi
}

# steps FRAMES...: prints the step between each two frames seen, as -12 ... 13 modulo 26, and
# "?" for a step across a "?" of watch (where a frame may have gone unseen).
steps() {
    local previous="" frame d out="" unsure=""
    for frame in "$@"; do
        if [ "$frame" = "?" ]; then
            unsure=yes
            continue
        fi
        if [ -n "$previous" ]; then
            d=$(((frame - previous + 26) % 26))
            [ "$d" -gt 13 ] && d=$((d - 26))
            [ -n "$unsure" ] && d="?"
            out+="$d "
        fi
        previous=$frame
        unsure=""
    done
    echo "${out% }"
}

# expect_steps WHAT "FRAMES" "STEPS": fails unless the frames seen move by exactly STEPS.
expect_steps() {
    local got
    # shellcheck disable=SC2086
    got=$(steps $2)
    [ "$got" = "$3" ] || fail "$1: expected steps '$3', saw frames '$2' (steps '$got')"
}

# matches "FRAMES" REGEX: true if the steps between the frames seen match the extended regular
# expression (steps written as in steps, one space apart; a step that may hide an unseen frame
# is "?", which a pattern may allow where the machine's load could cause one, but never in place
# of the step that a test is about).
matches() {
    local got
    # shellcheck disable=SC2086
    got=$(steps $1)
    [[ "$got" =~ $2 ]]
}

# expect_pattern WHAT "FRAMES" REGEX: fails unless the frames seen match as in matches.
expect_pattern() {
    # shellcheck disable=SC2086
    matches "$2" "$3" || fail "$1: steps '$(steps $2)' (frames '$2') do not match /$3/"
}

# is_running: true while the program runs.
is_running() {
    kill -0 "$KAVRO_PID" 2>/dev/null
}

# expect_exit STATUS SECONDS WHAT: fails unless the program ends within SECONDS with STATUS.
expect_exit() {
    local limit=$(($2 * 20))
    for _ in $(seq 1 "$limit"); do
        is_running || break
        sleep 0.05
    done
    is_running && fail "$3: the program still runs after $2 s"
    wait "$KAVRO_PID"
    KAVRO_STATUS=$?
    KAVRO_PID=""
    [ "$KAVRO_STATUS" = "$1" ] || fail "$3: exit status $KAVRO_STATUS, expected $1"
}

# expect_message WHAT PREFIX: fails unless all the program said (kavro.log) is one line that
# starts with PREFIX.
expect_message() {
    local out
    out=$(cat "$E2E_TMP/kavro.log")
    if [ "$(wc -l <"$E2E_TMP/kavro.log")" != 1 ] || [[ "$out" != "$2"* ]]; then
        fail "$1: expected one line starting '$2', the program said: $out"
    fi
}

# expect_round WHAT: watches the frames for up to 10 s and fails unless, in steps of one
# forward, every one of the 26 frames is seen and each look at the window matches a frame.
expect_round() {
    # Two rounds, so that a frame that a late look skips in one is seen in the other.
    watch_start 10000 "$WID" --until 54
    watch_end
    expect_pattern "$1" "$SEEN" '^[1?]( [1?])*$'
    local seen
    seen=$(tr ' ' '\n' <<<"$SEEN" | grep -v '?' | sort -u | wc -l)
    [ "$seen" = 26 ] || fail "$1: $seen of the 26 frames seen: $SEEN"
    note "$1: all 26 frames seen ($WATCH_NOTE)"
}

# expect_forward WHAT: fails unless the frames run on forward, one step at a time: 6 frames
# seen within 5 s (however slow a busy machine makes them).
expect_forward() {
    watch_start 5000 "$WID" --until 6
    watch_end
    note "$1: $SEEN"
    expect_pattern "$1" "$SEEN" '^[1?]( [1?]){4,}$'
}

# expect_running WHAT: fails if the program has ended.
expect_running() {
    is_running || fail "$1: the program ended"
}

# at_least A B WHAT: fails unless the number A >= B.
at_least() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }' || fail "$3: $1 is below $2"
}

