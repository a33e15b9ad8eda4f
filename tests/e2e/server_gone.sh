#!/bin/bash
# The X server gone under the running program: within a second the program ends with status 2
# and one line, "kavro: lost the display ...". Whether the server is ended (TERM) or killed
# (KILL), while the frames are still being decoded, in a run, or stopped.
source "$(dirname "$0")/lib.sh"

# The server's signal, and when it comes: while the frames are decoded (as soon as the window
# is there), in the opening run, or with the sequence stopped.
CASES=(
    "KILL|loading"
    "TERM|running"
    "KILL|stopped"
)

for case in "${CASES[@]}"; do
    IFS='|' read -r signal moment <<<"$case"
    what="X server ended by $signal, program $moment"
    start_xvfb
    case $moment in
    loading)
        launch_kavro
        "$XPROBE" find "$KAVRO_PID" 5000 >/dev/null || fail "$what: no window"
        ;;
    running) start_kavro ;;
    stopped)
        start_kavro
        stop_sequence "$what: \".\" in the opening run"
        ;;
    esac
    stop_xvfb "$signal"
    expect_exit 2 1 "$what"
    expect_message "$what" "kavro: lost the display"
    note "$what: $(cat "$E2E_TMP/kavro.log")"
done
note "ok"
