#!/usr/bin/env bash
# End-to-end check of scaled screens under Xvfb: at 1x, 1.5x and 2x
# (QT_SCALE_FACTOR) the program starts with its whole window on the screen
# and shows the register form. On a screen no taller than 768 pixels, the 2x
# run also registers and opens the setup form with SAVE in view, the smallest
# room the form gets. Screenshots go to $SHOTS.
# usage: e2e_scale.sh <pendrel> <screengrab> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 SHOTS=$3
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"

eval "$(xdotool getdisplaygeometry --shell)"
SW=$WIDTH SH=$HEIGHT
screen=${SW}x${SH}

# At 2x: registers, opens "Enter a setup key" from the menu (the "+" button
# 48 units in from the corner, then the entry above it), and tabs from the
# name field past the other fields to SAVE, which scrolls it into view.
setup_form_at_2x() {
  focus_window "$1"
  type_text "correct horse"; xdotool key Tab
  type_text "correct horse"; xdotool key Tab space
  wait_for home_shown || fail "registration did not reach the home screen at 2x"
  click $((W - 96)) $((H - 96))
  sleep 0.6
  click $((W - 90)) $((H - 250))
  sleep 0.8
  xdotool key Tab Tab Tab Tab Tab Tab
  sleep 0.3
  "$GRAB" "$SHOTS/scale-2x-$screen-setup-save.png"
  # SAVE is a primary pill, in view now.
  [ "$(count $PRIMARY 0 $((H / 2)) $W $((H / 2)))" -gt 8000 ] || fail "SAVE is not in view at 2x"
}

for scale in 1 1.5 2; do
  echo "at ${scale}x"
  QT_SCALE_FACTOR=$scale start "$scale"; pid=$started
  await_window "$pid"
  [ "$X0" -ge 0 ] && [ "$Y0" -ge 0 ] && [ $((X0 + W)) -le "$SW" ] && [ $((Y0 + H)) -le "$SH" ] ||
    fail "at ${scale}x the window ${W}x${H}+${X0}+${Y0} leaves the $screen screen"
  wait_for register_shown || fail "no register form at ${scale}x"
  "$GRAB" "$SHOTS/scale-${scale}x-$screen-register.png"
  if [ "$scale" = 2 ] && [ "$SH" -le 768 ]; then
    setup_form_at_2x "$pid"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "e2e scale on $screen: passed"
