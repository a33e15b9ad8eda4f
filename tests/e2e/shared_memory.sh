#!/bin/bash
# No shared memory segment outlives the program, however soon it ends: ended by ESC as soon as
# its window is there (50 times), closed by the window manager's close as soon as that (5 times),
# and killed (SIGKILL) at a random moment of its first half second (20 times). Each run's
# segments are judged by their creator, the run's process. With the argument sysv, all under
# ulimit -n 4, which leaves no descriptor for a memfd: the pictures go in System V segments,
# which must then be seen.
source "$(dirname "$0")/lib.sh"

LIMITS=()
LABEL="no limits"
if [ "${1:-}" = sysv ]; then
    LIMITS=(-n 4)
    LABEL="ulimit -n 4"
fi
PIDS=()
declare -A ENDED_BY  # how each run ended, by process id
SEEN_SEGMENTS=0

# Segments made before, by other processes whose ids the program's may take again.
BEFORE=" $(ipcs -m -p | awk 'NR > 3 { printf "%s ", $1 }')"

# segments_of PID: the shared memory segments made since the test began by process PID, that
# still exist.
segments_of() {
    ipcs -m -p | awk -v pid="$1" -v before="$BEFORE" '$3 == pid && index(before, " " $1 " ") == 0 { print $1 }'
}

# started HOW: starts the program to be ended so, and waits for its window; sets WID.
started() {
    launch_kavro "${LIMITS[@]}"
    PIDS+=("$KAVRO_PID")
    ENDED_BY[$KAVRO_PID]=$1
    WID=$("$XPROBE" find "$KAVRO_PID" 5000) || fail "$LABEL: no window: $(cat "$E2E_TMP/kavro.log")"
}

# One run for each way of ending.
end_by_esc() {
    started ESC
    SEEN_SEGMENTS=$((SEEN_SEGMENTS + $(segments_of "$KAVRO_PID" | wc -l)))
    xdotool windowfocus "$WID" key Escape || fail "cannot type ESC"
    expect_exit 0 5 "$LABEL: ESC as soon as the window is there"
}
end_by_close() {
    started close
    close_window
    expect_exit 0 5 "$LABEL: the window manager's close as soon as the window is there"
}
end_by_kill() {
    local after
    after=0.$(printf %03d $((RANDOM % 500)))
    launch_kavro "${LIMITS[@]}"
    PIDS+=("$KAVRO_PID")
    ENDED_BY[$KAVRO_PID]="SIGKILL after $after s"
    sleep "$after"
    kill -KILL "$KAVRO_PID"
    wait "$KAVRO_PID" 2>/dev/null  # no word from the shell on the killed process
    KAVRO_PID=""
}

start_xvfb
for _ in $(seq 1 50); do end_by_esc; done
for _ in $(seq 1 5); do end_by_close; done
for _ in $(seq 1 20); do end_by_kill; done
note "$LABEL: ${#PIDS[@]} runs; segments of the program seen while it ran: $SEEN_SEGMENTS"
if [ ${#LIMITS[@]} -gt 0 ] && [ "$SEEN_SEGMENTS" = 0 ]; then
    fail "$LABEL: no System V segment of the program seen: the checks below would prove nothing"
fi

# The X server lets go of a segment once it has seen its client go: give it a moment.
leaked=()
for _ in $(seq 1 20); do
    leaked=()
    for pid in "${PIDS[@]}"; do
        for id in $(segments_of "$pid"); do leaked+=("$id (${ENDED_BY[$pid]})"); done
    done
    [ ${#leaked[@]} = 0 ] && break
    sleep 0.05
done
if [ ${#leaked[@]} -gt 0 ]; then
    # Removed, so that they do not stay until the machine starts again.
    for segment in "${leaked[@]}"; do ipcrm -m "${segment%% *}"; done
    fail "$LABEL: ${#leaked[@]} shared memory segments left behind by ${#PIDS[@]} runs: ${leaked[*]}"
fi
note "ok"
