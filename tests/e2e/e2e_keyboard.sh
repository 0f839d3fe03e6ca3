#!/usr/bin/env bash
# End-to-end check of the keyboard alone under Xvfb, with accounts put into
# the store beforehand: register, start again and log in, Ctrl+F and part of
# an issuer, Down to its card, Enter to show the counter-based code and Enter
# again to copy it; the clipboard must hold that code, marked secret, and be
# empty once the clearing delay (3 s in settings.ini) has passed; then Ctrl+L
# locks to the login form and the password opens home again. Input is
# xdotool key and type only. Screenshots of the focused card and of the gate
# after the lock go to $SHOTS.
# usage: e2e_keyboard.sh <pendrel> <screengrab> <e2e_accounts> <clipread> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 ACCOUNTS=$3 CLIPREAD=$4 SHOTS=$5
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"
DATABASE=$XDG_DATA_HOME/Pendrel/database
PASSWORD="correct horse"

# White cards fill the grid area.
cards_shown() { home_shown && [ "$(count $WHITE 0 150 $W 400)" -gt 150000 ]; }
# Gives the window the keyboard; without a window manager nothing else does.
keyboard_to() {
  window=$(xdotool search --onlyvisible --pid "$1" --name '^Pendrel$' | head -1)
  [ -n "$window" ] || fail "no Pendrel window"
  xdotool windowfocus --sync "$window"
}

"$ACCOUNTS" add "$DATABASE" || fail "could not add the accounts"

# First start: set the password (Enter does not submit the register form).
start first; pid=$started
wait_for register_shown || fail "no register form"
keyboard_to "$pid"
type_text "$PASSWORD"; xdotool key Tab
type_text "$PASSWORD"; xdotool key Tab space
wait_for cards_shown || fail "no cards after registering"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

# Second start: log in with Enter. The clearing delay is short, and the
# clipboard is read at once after the copy, well within it.
mkdir -p "$XDG_CONFIG_HOME/Pendrel"
echo "clipboardClearSeconds=3" >"$XDG_CONFIG_HOME/Pendrel/settings.ini"
start second; pid=$started
wait_for login_shown || fail "no login form"
keyboard_to "$pid"
type_text "$PASSWORD"; xdotool key Return
wait_for cards_shown || fail "no cards after logging in"

# The counter-based account's issuer is "Counter Corp"; its code is masked
# until it is refreshed, and counter 1 of RFC 4226's secret gives 287082.
xdotool key ctrl+f
type_text "counter"
sleep 1.2 # the search redraws the list one second after the first key
xdotool key Down
sleep 0.3
"$GRAB" "$SHOTS/keyboard-card-focused.png"
xdotool key Return
sleep 0.3
xdotool key Return
sleep 0.3
clip=$("$CLIPREAD") || fail "could not read the clipboard"
"$GRAB" "$SHOTS/keyboard-copied.png"
[ "$(echo "$clip" | sed -n 1p)" = 287082 ] || fail "clipboard holds '$(echo "$clip" | sed -n 1p)', not 287082"
[ "$(echo "$clip" | sed -n 2p)" = secret ] || fail "the copied code is not marked secret"
sleep 3.5 # the real program's own timer
clip=$("$CLIPREAD" || true)
[ -z "$clip" ] || fail "the clipboard still holds '$(echo "$clip" | sed -n 1p)' after the delay"

# Ctrl+L locks: the login form alone, no card left; the password opens home again.
xdotool key ctrl+l
wait_for login_shown || fail "no login form after Ctrl+L"
! cards_shown || fail "cards still shown after Ctrl+L"
sleep 0.5 # the gate's rise-and-fade
"$GRAB" "$SHOTS/keyboard-locked.png"
type_text "$PASSWORD"; xdotool key Return
wait_for cards_shown || fail "no cards after logging in again"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
echo "e2e keyboard: passed"
