#!/usr/bin/env bash
# The GUI helpers on real windows of the toolkit test: a window found by its title and
# photographed, a click that checks a box, typed text and a key that reach an edit field,
# and a program that nobody answers killed by the time-out.
#   gui_harness_test.sh GUI_ENV STATE_DIR gui_toolkit_test.exe OUT_DIR
set -euo pipefail
ENV=$1 STATE=$2 EXE=$3 OUT=$4
mkdir -p -- "$OUT"
rm -f -- "$OUT"/*.png "$OUT/points.txt"

fail() {
    echo "gui_harness_test: $*" >&2
    exit 1
}

# A layout window held on the screen for a few seconds.
QOR_GUI_HOLD_MS=3000 "$ENV" run "$STATE" 60 "$EXE" \
    --gtest_filter=Toolkit.group_windows_hidden_until_layout_shows_the_selected_page \
    >"$OUT/layout.log" 2>&1 &
layout=$!
"$ENV" wait "$STATE" "Toolkit layout" 30 >/dev/null || fail "layout window not found"
sleep 1
"$ENV" shot "$STATE" "$OUT/layout_screen.png"
"$ENV" shot "$STATE" "$OUT/layout_window.png" "Toolkit layout"
wait "$layout" || { cat "$OUT/layout.log" >&2; fail "layout test failed"; }
size=$(identify -format '%w %h' "$OUT/layout_window.png")
read -r width height <<<"$size"
((width >= 600 && height >= 380)) || fail "window shot is $size"

# A click and keys from xdotool, checked by the program itself.
QOR_GUI_HOLD_MS=3000 QOR_GUI_INPUT="$OUT/points.txt" "$ENV" run "$STATE" 60 "$EXE" \
    --gtest_filter=Toolkit.harness_click_and_keys_reach_the_window >"$OUT/input.log" 2>&1 &
input=$!
"$ENV" wait "$STATE" "Toolkit input" 30 >/dev/null || fail "input window not found"
for _ in $(seq 100); do [[ -s "$OUT/points.txt" ]] && break; sleep 0.1; done
read -r cx cy ex ey <"$OUT/points.txt"
"$ENV" click "$STATE" "$cx" "$cy"
"$ENV" click "$STATE" "$ex" "$ey"
"$ENV" type "$STATE" "typed by xdotoolX"
"$ENV" key "$STATE" BackSpace
sleep 0.5
"$ENV" shot "$STATE" "$OUT/input_window.png" "Toolkit input"
wait "$input" || { cat "$OUT/input.log" >&2; fail "click or keys did not arrive"; }

# Nobody clicks or types now: the time-out ends the program and reports it.
status=0
QOR_GUI_INPUT="$OUT/points_unused.txt" "$ENV" run "$STATE" 3 "$EXE" \
    --gtest_filter=Toolkit.harness_click_and_keys_reach_the_window >/dev/null 2>&1 || status=$?
((status == 124)) || fail "hung program gave $status, not 124"
echo "gui_harness_test: window found, shot, clicked, typed; hung program killed"
