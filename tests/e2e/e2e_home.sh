#!/usr/bin/env bash
# End-to-end check of the home screen under Xvfb: the empty home screen after
# registering; then, with accounts put into the store beforehand, the cards
# at 1400 × 900 and 1000 × 700, a fresh counter-based code copied to the
# clipboard (marked secret), and an account renamed in its dialog. Screenshots
# go to $SHOTS.
# usage: e2e_home.sh <pendrel> <screengrab> <e2e_accounts> <clipread> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 ACCOUNTS=$3 CLIPREAD=$4 SHOTS=$5
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"
DATABASE=$XDG_DATA_HOME/Pendrel/database
PASSWORD="correct horse"

# White cards fill the grid area; the placeholder has far less white.
white_in_body()  { count $WHITE 0 150 $W 400; }
cards_shown()    { home_shown && [ "$(white_in_body)" -gt 150000 ]; }
placeholder_shown() { home_shown && [ "$(white_in_body)" -lt 60000 ]; }
# The backdrop dims the whole screen background.
dialog_shown()   { [ "$(count $BACKGROUND 0 0 $W $H)" -lt 5000 ]; }
dialog_gone()    { [ "$(count $BACKGROUND 0 0 $W $H)" -gt 100000 ]; }

resize_window() {
  W=$1 H=$2
  xdotool windowsize "$window" "$W" "$H"
  sleep 0.8
}

# Where the controls of the first card are at the present width: the grid
# starts under the logo bar (64) and the search row (76) with 4 units of
# padding; cards are 185 high, 20 apart, with 20 units at the sides, and
# inner margins of 14 at the top and right and 16 at the bottom. Their icon
# buttons are 36 square, 6 apart; the code row is 52 high.
# card_in_column <n> (1 = left) sets the inner edges of the first row's card.
card_in_column() {
  local columns=2
  if [ "$W" -ge 1300 ]; then columns=4; elif [ "$W" -ge 1000 ]; then columns=3; fi
  local width=$(( (W - 40 - (columns - 1) * 20) / columns ))
  CARD_RIGHT=$(( 20 + $1 * width + ($1 - 1) * 20 - 14 ))
  CARD_TOP=$(( 64 + 76 + 4 + 14 )) CARD_BOTTOM=$(( 64 + 76 + 4 + 185 - 16 ))
}


# First start: register, then the home screen with nothing stored.
start first; pid=$started
await_window "$pid"
wait_for register_shown || fail "no register form"
focus_window "$pid"
sleep 0.3
type_text "$PASSWORD"; xdotool key Tab
type_text "$PASSWORD"; xdotool key Tab space
wait_for placeholder_shown || fail "no placeholder on the empty home screen"
sleep 0.5
"$GRAB" "$SHOTS/home-empty.png"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

# Accounts go into the store while the app is closed.
"$ACCOUNTS" add "$DATABASE" || fail "could not add the accounts"

start second; pid=$started
await_window "$pid"
wait_for login_shown || fail "no login form on the second start"
focus_window "$pid"
type_text "$PASSWORD"; xdotool key Return
wait_for cards_shown || fail "no cards on the home screen"

resize_window 1400 900
wait_for cards_shown || fail "no cards at 1400 x 900"
sleep 1.2 # the cards' first tick has masked every time-based code
"$GRAB" "$SHOTS/home-cards-1400x900.png"
resize_window 1000 700
wait_for cards_shown || fail "no cards at 1000 x 700"
"$GRAB" "$SHOTS/home-cards-1000x700.png"

# The newest card is the counter-based one: refresh, then copy its code.
card_in_column 1
click $(( CARD_RIGHT - 18 )) $(( CARD_BOTTOM - 26 ))   # refresh
sleep 0.5
click $(( CARD_RIGHT - 36 - 6 - 18 )) $(( CARD_BOTTOM - 26 ))   # copy
sleep 0.5
"$GRAB" "$SHOTS/home-copied.png"
clip=$("$CLIPREAD") || fail "could not read the clipboard"
[ "$(echo "$clip" | sed -n 1p)" = 287082 ] || fail "clipboard holds '$(echo "$clip" | sed -n 1p)', not 287082"
[ "$(echo "$clip" | sed -n 2p)" = secret ] || fail "the copied code is not marked secret"

# A time-based card shows its code with the seconds left in a ring.
card_in_column 2
click $(( CARD_RIGHT - 18 )) $(( CARD_BOTTOM - 26 ))   # refresh
sleep 0.5
"$GRAB" "$SHOTS/home-countdown.png"
card_in_column 1

# Rename that account in its dialog: the name field has the focus, the save
# button is the control before it.
click $(( CARD_RIGHT - 18 )) $(( CARD_TOP + 18 ))   # edit
wait_for dialog_shown || { "$GRAB" "$SHOTS/home-dialog.png"; fail "no dialog"; }
sleep 0.6
"$GRAB" "$SHOTS/home-dialog.png"
xdotool key ctrl+a
type_text "Renamed account"
xdotool key shift+Tab space
wait_for dialog_gone || fail "the dialog did not close on save"
sleep 0.3
"$GRAB" "$SHOTS/home-renamed.png"

# Its details, then Escape closes the dialog.
click $(( CARD_RIGHT - 18 )) $(( CARD_TOP + 18 ))   # edit
wait_for dialog_shown || fail "no dialog the second time"
sleep 0.6
xdotool key Tab space   # "Show Details", the control after the name field
sleep 0.5
"$GRAB" "$SHOTS/home-dialog-details.png"
xdotool key Escape
wait_for dialog_gone || fail "Escape did not close the dialog"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

names=$("$ACCOUNTS" list "$DATABASE")
echo "$names" | grep -qx "Renamed account" || fail "the new name was not stored"
echo "$names" | grep -qx "rfc4226@example.com" && fail "the old name is still stored"
echo "e2e home: passed"
