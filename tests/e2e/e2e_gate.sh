#!/usr/bin/env bash
# End-to-end check of the real program under Xvfb: first start registers an
# app password, after a first try that cannot save it is refused and keeps
# the gate, and reaches the home screen; the next start asks for it; a
# wrong password keeps the gate; a second copy reports that Pendrel is
# already running. Screenshots go to $SHOTS.
# usage: e2e_gate.sh <pendrel> <screengrab> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 SHOTS=$3
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"

splash_shown() { [ "$(count $PRIMARY 0 0 $W $H)" -gt 800000 ]; }

# First start: splash, then the register form. A folder stands where the
# preferences file goes, so the first try cannot save the password.
mkdir -p "$XDG_CONFIG_HOME/Pendrel/preferences.ini"
start first; pid=$started
wait_for splash_shown || fail "no splash screen"
"$GRAB" "$SHOTS/splash.png"
wait_for register_shown || fail "no register form after the splash"
focus_window "$pid"
sleep 0.3
"$GRAB" "$SHOTS/register.png"
grep -q "^Application Directory:-$XDG_DATA_HOME/Pendrel" "$work/out-first.log" || fail "no application directory line"

type_text "correct horse"; xdotool key Tab
type_text "correct horse"; xdotool key Tab space
sleep 1
register_shown && ! home_shown || fail "a password that could not be saved left the gate"
[ -d "$XDG_CONFIG_HOME/Pendrel/preferences.ini" ] || fail "the failed save replaced what was there"
"$GRAB" "$SHOTS/register-not-saved.png"
rmdir "$XDG_CONFIG_HOME/Pendrel/preferences.ini"
xdotool key space
wait_for home_shown || fail "registration did not reach the home screen"
grep -q '^AUTH_PASSWORD=' "$XDG_CONFIG_HOME/Pendrel/preferences.ini" || fail "password not stored"
[ "$(stat -c %a "$XDG_CONFIG_HOME/Pendrel/preferences.ini")" = 600 ] || fail "preferences file is not owner-only"
[ "$(stat -c %a "$XDG_DATA_HOME/Pendrel/database")" = 700 ] || fail "database folder is not owner-only"
"$GRAB" "$SHOTS/home-empty.png"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

# Second start: the login form; a wrong password keeps the gate.
start second; pid=$started
wait_for login_shown || fail "no login form on the second start"
focus_window "$pid"
"$GRAB" "$SHOTS/login.png"
type_text "correct horse "; xdotool key Return
sleep 1
login_shown || fail "a wrong password opened the gate"
"$GRAB" "$SHOTS/login-wrong.png"

# A second copy while the first runs.
start third; second=$started
wait_for grep -q "already running" "$work/out-third.log" || fail "second copy did not report the running one"
sleep 0.5
"$GRAB" "$SHOTS/already-running.png"
kill "$second"

focus_window "$pid"
xdotool key ctrl+a BackSpace
type_text "correct horse"; xdotool key Return
wait_for home_shown || fail "the right password did not open the gate"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
echo "e2e gate: passed"
