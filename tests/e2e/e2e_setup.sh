#!/usr/bin/env bash
# End-to-end check of adding accounts under Xvfb: the setup form is reached
# through the home screen's menu and filled in by typing, as a user would.
# Two accounts are added; the newer one's card comes first on the home screen
# and its copy button gives its code (RFC 4226's first HOTP code for the
# RFC's secret). Screenshots go to $SHOTS.
# usage: e2e_setup.sh <pendrel> <screengrab> <clipread> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 CLIPREAD=$3 SHOTS=$4
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"

# The type selector's highlight, top of the form card (desktop width).
setup_shown() { [ "$(count $PRIMARY 620 130 200 50)" -gt 1500 ]; }

# Opens the form from the menu: the "+" button, then "Enter a setup key",
# the lowest entry once the menu has unfolded.
open_setup() {
  click 1152 752
  sleep 0.6
  click 1155 675
  wait_for setup_shown || fail "the menu did not open the setup form"
}

# Types name, issuer and secret (the name field has the focus), then moves
# past period or counter, digits and algorithm to "SAVE" and presses it.
fill_and_save() {
  type_text "$1"; xdotool key Tab
  type_text "$2"; xdotool key Tab
  type_text "$3"
  [ -z "${4:-}" ] || "$GRAB" "$SHOTS/$4"
  xdotool key Tab Tab Tab Tab space
  wait_for home_shown || fail "saving $1 did not return to the home screen"
}

start only
pid=$started
wait_for gate_shown || fail "no password gate"
focus_window "$pid"
sleep 0.3
type_text "correct horse"; xdotool key Tab
type_text "correct horse"; xdotool key Tab space
wait_for home_shown || fail "registration did not reach the home screen"

# A time-based account with every default.
open_setup
"$GRAB" "$SHOTS/setup.png"
fill_and_save "first@example.com" "First" "JBSWY3DPEHPK3PXP"

# A counter-based one: the segment before the name field is "HOTP".
open_setup
xdotool key shift+Tab space Tab
fill_and_save "e2e@example.com" "Example" "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ" setup-filled.png
sleep 0.5
"$GRAB" "$SHOTS/home-new-card-first.png"

# The first card's copy button gives the newest account's code.
click 319 287
sleep 0.3
code=$("$CLIPREAD" | sed -n 1p) || fail "could not read the clipboard"
[ "$code" = 755224 ] || fail "the first card copied '$code', not the new account's code 755224"

xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
echo "e2e setup: passed"
