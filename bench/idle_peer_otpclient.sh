#!/usr/bin/env bash
# The peer's side of idle_cost.sh: OTPClient (Debian's otpclient) with the
# same accounts, every code on show, measured the same way. It is driven
# through its first-run dialogs on a screen of its own (1600 x 1000, no window
# manager), where they open at fixed places.
# usage: idle_peer_otpclient.sh <file of otpauth links> <seconds measured>
# Prints "<CPU ms per minute> <wake-ups per second> <resident KiB at home>
# <KiB of that in its GL renderer>", or nothing when the peer is not
# installed or did not come up. The home figure is from a second start, which
# finds the accounts in the peer's database. With SHOTS and GRAB (the
# screengrab tool) set, a screenshot of the codes on show goes to $SHOTS.
set -uo pipefail
LINKS=$1 SECONDS_MEASURED=$2
command -v otpclient >/dev/null || exit 0
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1600x1000x24' "$0" "$@"
fi
home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache NO_AT_BRIDGE=1
PASSWORD=idlebench
at() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1.5}"; }

dbus-run-session -- otpclient >"$home/out.log" 2>&1 &
for _ in $(seq 1 50); do
  xdotool search --name 'Database location' >/dev/null 2>&1 && break
  sleep 0.2
done
pid=$(pgrep -n -x otpclient) || exit 0
sleep 1
at 798 490                                  # "Create new database"
xdotool key ctrl+a; xdotool type --delay 60 "$home/peer.enc"; xdotool key Return; sleep 1.5
xdotool type --delay 60 "$PASSWORD"; xdotool key Tab
xdotool type --delay 60 "$PASSWORD"; xdotool key Return; sleep 2
at 264 165                                  # the first-run notice's OK
at 1092 348 1                               # the menu
at 1040 399 1                               # Import
at 1082 477                                 # FreeOTP+ (key URI)
xdotool key ctrl+l; xdotool type --delay 60 "$LINKS"; sleep 0.5
at 1395 887 3                               # Open
at 680 457 0.5                              # the first account shows its code
for _ in $(seq 2 "$(grep -c . "$LINKS")"); do
  xdotool key Down Return; sleep 0.1
done
sleep 2
[ -n "${SHOTS:-}" ] && [ -n "${GRAB:-}" ] && "$GRAB" "$SHOTS/idle-peer-codes-on-show.png"

hz=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ { s += $2 } END { print s }'; }
t0=$(date +%s%N) c0=$(cpu) w0=$(switches)
sleep "$SECONDS_MEASURED"
t1=$(date +%s%N) c1=$(cpu) w1=$(switches)

# Its home screen as a start finds it: the accounts are in its database now,
# so a second start only asks for the password and shows the list.
kill "$pid"; wait 2>/dev/null
dbus-run-session -- otpclient >>"$home/out.log" 2>&1 &
sleep 2
pid=$(pgrep -n -x otpclient) || exit 0
xdotool type --delay 60 "$PASSWORD"; xdotool key Return
sleep 3
[ -n "${SHOTS:-}" ] && [ -n "${GRAB:-}" ] && "$GRAB" "$SHOTS/idle-peer-home.png"
home_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
# GTK loads a GL renderer on a display without one of its own (Mesa's
# software driver and LLVM, over 40 MiB); that share is reported apart.
gl_kib=$(awk '/^[0-9a-f]+-[0-9a-f]+ / { gl = ($6 ~ /libLLVM|\/dri\//) }
  gl && /^Rss:/ { s += $2 } END { print s + 0 }' "/proc/$pid/smaps")
awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v ns=$((t1 - t0)) -v hz="$hz" \
  'BEGIN { s = ns / 1e9; printf "%.0f %.1f", c * 1000 / hz * 60 / s, w / s }'
echo " $home_kib $gl_kib"
