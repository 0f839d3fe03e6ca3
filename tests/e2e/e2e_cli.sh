#!/usr/bin/env bash
# End-to-end check of pendrel-cli beside the app under Xvfb: register in the
# app, add an account with `pendrel-cli add` while the app is closed, log in
# and see its card; with the app running, `pendrel-cli add` stops with the
# running message, while `pendrel-cli code` gives the very code the app
# copies to the clipboard. Screenshots go to $SHOTS.
# usage: e2e_cli.sh <pendrel> <screengrab> <pendrel-cli> <clipread> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 CLI=$3 CLIPREAD=$4 SHOTS=$5
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"
PASSWORD="correct horse"
printf '%s\n' "$PASSWORD" >"$work/password"
LINK='otpauth://totp/Example%20Cloud:ops@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example%20Cloud'
RUNNING="Pendrel is running; close it to change accounts from the command line."

cards_shown() { home_shown && [ "$(count $WHITE 0 150 $W 400)" -gt 30000 ]; }
keyboard_to() {
  window=$(xdotool search --onlyvisible --pid "$1" --name '^Pendrel$' | head -1)
  [ -n "$window" ] || fail "no Pendrel window"
  xdotool windowfocus --sync "$window"
}

# First start: set the app password (Enter does not submit the register form).
start first; pid=$started
wait_for register_shown || fail "no register form"
keyboard_to "$pid"
type_text "$PASSWORD"; xdotool key Tab
type_text "$PASSWORD"; xdotool key Tab space
wait_for home_shown || fail "no home screen after registering"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

out=$("$CLI" add "$LINK" --password-file "$work/password") || fail "pendrel-cli add failed"
[ "$out" = "Added Example Cloud (ops@example.com)." ] || fail "add printed '$out'"

start second; pid=$started
wait_for login_shown || fail "no login form"
keyboard_to "$pid"
type_text "$PASSWORD"; xdotool key Return
wait_for cards_shown || fail "no card for the added account"
sleep 0.5
"$GRAB" "$SHOTS/cli-added-card.png"

# A change waits for the app to close; nothing is added meanwhile.
set +e
err=$("$CLI" add 'otpauth://totp/Other:me?secret=KRSXG5CTMVRXEZLU' --password-file "$work/password" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 1 ] || fail "pendrel-cli add exited $status while the app runs"
[ "$err" = "$RUNNING" ] || fail "pendrel-cli add said '$err'"

# The code copied in the app and the one pendrel-cli prints at the same
# moment; done again once when the two straddle a period boundary.
copy_and_compare() {
  local before after clip code
  before=$(( $(date +%s) / 30 ))
  xdotool key ctrl+f
  xdotool key ctrl+a
  type_text "example"
  sleep 1.2 # the search redraws the list one second after the first key
  xdotool key Down
  sleep 0.3
  xdotool key Return   # shows the masked code
  sleep 0.3
  xdotool key Return   # copies it
  sleep 0.3
  clip=$("$CLIPREAD" | sed -n 1p) || fail "could not read the clipboard"
  code=$("$CLI" code cloud --password-file "$work/password" 2>"$work/cli-err") \
    || fail "pendrel-cli code failed while the app runs: $(cat "$work/cli-err")"
  after=$(( $(date +%s) / 30 ))
  "$GRAB" "$SHOTS/cli-copied.png"
  if [ "$before" != "$after" ]; then return 2; fi
  [ -n "$clip" ] || fail "nothing was copied"
  [ "$clip" = "$code" ] || fail "the app copied '$clip', pendrel-cli printed '$code'"
  grep -q '^expires in [0-9]* s$' "$work/cli-err" || fail "no seconds left on stderr: $(cat "$work/cli-err")"
}
# A second try starts in a fresh period, after the card's code has expired.
if ! copy_and_compare; then
  sleep $(( 31 - $(date +%s) % 30 ))
  copy_and_compare || fail "two tries straddled a period boundary"
fi

xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
"$CLI" list --password-file "$work/password" | grep -q 'Example Cloud' || fail "list lost the account"
echo "e2e cli: passed"
