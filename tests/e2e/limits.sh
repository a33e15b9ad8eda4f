#!/bin/bash
# Limits on the program's resources. Under ulimit -v 400000 (some 390 MB of address space,
# several times what the pictures take) it runs and shows frames, start after start. Under
# limits too small for the pictures it ends with one line, "kavro: ...", and status 2, never an
# abort. Under ulimit -n 4 (its X connection and no descriptor more) it runs, its frames match
# their decodes over a whole round, and keys act (in a UTF-8 locale, whose input method reads a
# compose table).
source "$(dirname "$0")/lib.sh"

start_xvfb

# Each start runs a whole round: all the pictures are decoded by then.
for run in 1 2 3 4 5; do
    start_kavro -v 400000
    watch_start 5000 "$WID" --until 27
    watch_result
    expect_running "ulimit -v 400000, start $run, frames seen $SEEN: $(cat "$E2E_TMP/kavro.log")"
    # shellcheck disable=SC2086
    set -- $SEEN
    [ $# -ge 27 ] || fail "ulimit -v 400000, start $run: only $# frames in 5 s: $SEEN"
    key Escape
    expect_exit 0 5 "ulimit -v 400000, start $run: ESC"
done
note "ulimit -v 400000: 5 starts, each ran a whole round"

# Below the 50 MB that the 26 decoded pictures take, whatever else the program gives up.
for limit in 50000 30000; do
    launch_kavro -v "$limit"
    expect_exit 2 5 "ulimit -v $limit"
    expect_message "ulimit -v $limit" "kavro: "
    note "ulimit -v $limit: $(cat "$E2E_TMP/kavro.log")"
done

LC_ALL=C.UTF-8 start_kavro -n 4
expect_round "ulimit -n 4"
stop_sequence '"." in the opening run, ulimit -n 4'
expect_step '"." when stopped, ulimit -n 4' 1 key period
key Escape
expect_exit 0 5 "ulimit -n 4: ESC"
note "ok"
