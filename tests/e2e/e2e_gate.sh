#!/usr/bin/env bash
# End-to-end check of the real program under Xvfb: first start registers an
# app password, after a first try that cannot save it is refused and keeps
# the gate, and reaches the home screen; the next start asks for it; a
# wrong password keeps the gate; a second copy brings the running window
# forward, or reports that Pendrel is already running when it cannot reach
# it. Screenshots go to $SHOTS.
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

# A copy that cannot reach the running one (its runtime folder differs, as
# when the running one is an older build that does not listen) still says
# that Pendrel is running.
first_window=$window
mkdir -m 700 "$work/runtime-other"
XDG_RUNTIME_DIR=$work/runtime-other start other; other=$started
wait_for grep -q "already running" "$work/out-other.log" || fail "an unreachable copy was not reported"
box=""
find_box() { box=$(xdotool search --all --onlyvisible --pid "$other" --name '^Pendrel$' | head -1); [ -n "$box" ]; }
wait_for find_box || fail "no message that Pendrel is already running"
xdotool windowfocus --sync "$box"
sleep 0.5
"$GRAB" "$SHOTS/already-running.png"

# A second copy while the first runs brings the first window forward, over
# the message and with the input focus, and ends at once without a word.
# (Without a window manager nothing minimises a window; the focus and the
# window drawn over the message show the activation.)
primary_under_box() { # the logo's colour where the message sits
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$box")"
  "$GRAB" --count $PRIMARY "$X" "$Y" "$WIDTH" "$HEIGHT"
}
[ "$(primary_under_box)" -lt 500 ] || fail "the message is not above the running window"
# X drops a focus request stamped earlier than the last change of focus, and
# the program stamps its request with the time of its latest input: let the
# pointer cross its window after the message took the focus, as a user's
# hand would before starting it again.
xdotool mousemove $((X0 + 50)) $((Y0 + 50))
sleep 0.3
[ "$(xdotool getwindowfocus)" = "$box" ] || fail "the message does not have the focus"
start third; second=$started
wait_for eval '! kill -0 "$second" 2>/dev/null' || fail "the second copy did not end"
wait "$second" || fail "the second copy failed"
! grep -q "already running" "$work/out-third.log" || fail "the second copy said Pendrel is already running"
! grep -q "cannot bring" "$work/out-second.log" || fail "the running copy did not listen"
[ "$(xdotool getwindowfocus)" = "$first_window" ] || fail "the running window did not take the focus"
[ "$(primary_under_box)" -gt 5000 ] || fail "the running window was not raised over the message"
xdotool search --all --onlyvisible --pid "$pid" --name '^Pendrel$' | grep -qx "$first_window" || fail "the running window is not shown"
login_shown || fail "bringing the window forward left the login form"
"$GRAB" "$SHOTS/brought-forward.png"

xdotool windowfocus --sync "$box"
xdotool key Return
rc=0; wait "$other" || rc=$?
[ "$rc" = 1 ] || fail "the unreachable copy ended with $rc, not 1"

focus_window "$pid"
xdotool key ctrl+a BackSpace
type_text "correct horse"; xdotool key Return
wait_for home_shown || fail "the right password did not open the gate"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

# A store that cannot be read stops the start with its reason, in a message
# that stands alone (the window that showed while the store was read is
# gone), and leaves the file as it was. The file holds one sound frame
# (length, integer key 0, the value's code, checksum) whose value is cut short.
damaged=$work/damaged
mkdir -p "$damaged/Pendrel/database"
printf '\x0e\x00\x00\x00\x00\x00\x00\x00\x00\x20\x0d\x78\x2d\xc6' \
  >"$damaged/Pendrel/database/otp_collection.store"
before=$(md5sum < "$damaged/Pendrel/database/otp_collection.store")
XDG_DATA_HOME=$damaged start damaged; pid=$started
find_failure() { box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Pendrel could not start$' | head -1); [ -n "$box" ]; }
wait_for find_failure || fail "no message that Pendrel could not start"
grep -q "^Pendrel could not start: The frame at byte 0 cannot be read" "$work/out-damaged.log" \
  || fail "the reason is not on standard error"
[ -z "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Pendrel$')" ] \
  || fail "the window still shows behind the message"
"$GRAB" "$SHOTS/could-not-start.png"
xdotool windowfocus --sync "$box"
xdotool key Return
rc=0; wait "$pid" || rc=$?
[ "$rc" = 1 ] || fail "the failed start ended with $rc, not 1"
[ "$(md5sum < "$damaged/Pendrel/database/otp_collection.store")" = "$before" ] \
  || fail "the damaged store was changed"
echo "e2e gate: passed"
