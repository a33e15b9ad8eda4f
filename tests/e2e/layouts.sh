#!/bin/bash
# Keyboard layouts other than the US one, and the modifiers: a "*" typed with AltGr (Hungarian
# layout) or with Shift (German) steps a stopped sequence; "@" typed with AltGr (German), and
# "." with Alt or Ctrl, change nothing, stopped or in a run. All of it in the C locale; in a
# UTF-8 locale (where the input method reads a compose table) the "*" and the run.
source "$(dirname "$0")/lib.sh"

# altgr KEY: types KEY with AltGr (level 3) held.
altgr() {
    xdotool keydown ISO_Level3_Shift key "$1" keyup ISO_Level3_Shift || fail "cannot type AltGr+$1"
}

# Layout, what is typed, the command that types it, the step it makes on a stopped sequence.
CASES=(
    "hu|AltGr+- (*)|altgr minus|1"
    "hu|AltGr+- (*) again|altgr minus|1"
    "hu|Alt+.|key alt+period|0"
    "hu|Ctrl+.|key ctrl+period|0"
    "de|Shift++ (*)|key shift+plus|1"
    "de|AltGr+q (@)|altgr q|0"
    "de|Alt+.|key alt+period|0"
)

start_xvfb
for locale in C C.UTF-8; do
    setxkbmap us || fail "cannot set the US layout"
    LC_ALL=$locale start_kavro
    stop_sequence "\".\" in the opening run ($locale)"
    layout=us
    for case in "${CASES[@]}"; do
        IFS='|' read -r want what typing step <<<"$case"
        [ "$locale" = C ] || [ "$step" != 0 ] || continue
        if [ "$want" != "$layout" ]; then
            # Changed while the program runs: it must follow the new keyboard map.
            setxkbmap "$want" || fail "cannot set the layout $want"
            layout=$want
        fi
        # shellcheck disable=SC2086  # the command and its arguments
        expect_step "$what, $layout layout, stopped ($locale)" "$step" $typing
    done
    # Neither Alt+"." nor Ctrl+"." stops a run.
    key comma
    await_frame "$FRAME"
    sleep "$SETTLE"
    key alt+period ctrl+period
    expect_forward "Alt+. and Ctrl+. in a forward run, $layout layout ($locale)"
    key Escape
    expect_exit 0 5 "ESC ($locale)"
done
note "ok"
