#!/bin/bash
# Without a display to open a window on, the program says so in one line and ends with status 2.
set -u
check() {
    local what=$1
    shift
    local out status
    out=$(timeout 10 env "$@" "$KAVRO" 2>&1 </dev/null)
    status=$?
    [ "$status" = 2 ] || { echo "FAIL [no display]: $what: status $status, expected 2: $out"; exit 1; }
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || { echo "FAIL [no display]: $what: not one line: $out"; exit 1; }
    [[ "$out" == "kavro: cannot open a window: no display"* ]] ||
        { echo "FAIL [no display]: $what: unclear message: $out"; exit 1; }
    echo "$what: $out"
}
check "DISPLAY not set" -u DISPLAY -u WAYLAND_DISPLAY
check "no X server at the display" -u WAYLAND_DISPLAY DISPLAY=:199
check "DISPLAY empty" -u WAYLAND_DISPLAY DISPLAY=
