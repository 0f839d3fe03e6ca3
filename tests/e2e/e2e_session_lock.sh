#!/usr/bin/env bash
# End-to-end check of the desktop's lock under Xvfb and a private session
# bus: with the home screen on show, a stand-in screen saver announces that
# the session locked; Pendrel must show the login form alone. A screenshot of
# it goes to $SHOTS.
# usage: e2e_session_lock.sh <pendrel> <screengrab> <e2e_accounts> <screensaver> <shots folder>   (inside xvfb-run and dbus-run-session)
set -euo pipefail
PENDREL=$1 GRAB=$2 ACCOUNTS=$3 SCREENSAVER=$4 SHOTS=$5
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"
DATABASE=$XDG_DATA_HOME/Pendrel/database
PASSWORD="correct horse"

cards_shown() { home_shown && [ "$(count $WHITE 0 150 $W 400)" -gt 150000 ]; }

"$ACCOUNTS" add "$DATABASE" || fail "could not add the accounts"
start first; pid=$started
wait_for register_shown || fail "no register form"
focus_window "$pid"
type_text "$PASSWORD"; xdotool key Tab
type_text "$PASSWORD"; xdotool key Tab space
wait_for cards_shown || fail "no cards after registering"

"$SCREENSAVER" || fail "could not announce the screen saver"
wait_for login_shown || fail "no login form after the session locked"
! cards_shown || fail "cards still shown after the session locked"
sleep 0.5 # the gate's rise-and-fade
"$GRAB" "$SHOTS/session-locked.png"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
echo "e2e session lock: passed"
