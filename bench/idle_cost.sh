#!/usr/bin/env bash
# What the home screen costs while it only waits: CPU time per minute and
# wake-ups (context switches of all threads) per second, with every code
# masked and with 20 time-based codes on show (and the resident memory then),
# beside OTPClient showing the same 20 codes (idle_peer_otpclient.sh),
# measured in the same run. The resident memory at home, codes masked, is
# set beside the peer's on a second start of it, with its 20 accounts in its
# database (the first start got them through import dialogs it keeps). Runs the
# real program under Xvfb with a private data folder. Screenshots of both
# go to $SHOTS when it is set.
# usage: idle_cost.sh <pendrel> <pendrel-cli> <screengrab> [seconds measured, default 60]
set -euo pipefail
PENDREL=$1 CLI=$2 GRAB=$3 SECONDS_MEASURED=${4:-60}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 2560x1600x24' "$0" "$@"
fi
E2E=$(cd "$(dirname "$0")/../tests/e2e" && pwd)
source "$E2E/e2e_lib.sh"
export QT_QPA_PLATFORM=xcb
PASSWORD="idle bench"
printf '%s\n' "$PASSWORD" >"$work/password"
ACCOUNTS=20
# A long period keeps the codes on show through the whole measurement.
PERIOD=300

# Clock ticks of CPU (user + system) of the process, all threads.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches of one thread, voluntary and not: each is a wake-up.
switches() { awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$1/status" 2>/dev/null; }
# Prints "<CPU ms per minute> <wake-ups per second>" over $SECONDS_MEASURED,
# and each thread's wake-ups to stderr. A thread that ends meanwhile (the
# toolkit's pool lets idle threads go) takes its count with it.
measure() {
  local pid=$1 t0 c0 t1 c1 hz total=0
  hz=$(getconf CLK_TCK)
  declare -A before
  for task in /proc/"$pid"/task/*; do before[$(basename "$task")]=$(switches "$task"); done
  t0=$(date +%s%N) c0=$(cpu_ticks "$pid")
  sleep "$SECONDS_MEASURED"
  t1=$(date +%s%N) c1=$(cpu_ticks "$pid")
  for task in /proc/"$pid"/task/*; do
    local id now
    id=$(basename "$task")
    now=$(( $(switches "$task") - ${before[$id]:-0} ))
    total=$(( total + now ))
    echo "   thread $id ($(cat "$task/comm")): $now wake-ups" >&2
  done
  awk -v c=$((c1 - c0)) -v w=$total -v ns=$((t1 - t0)) -v hz="$hz" \
    'BEGIN { s = ns / 1e9; printf "%.0f %.1f\n", c * 1000 / hz * 60 / s, w / s }'
}

# Register, then add the accounts from the command line while the app is closed.
start first; pid=$started
await_window "$pid"
wait_for register_shown || fail "no register form"
register_and_quit "$pid" "$PASSWORD"
BASE32=ABCDEFGHIJKLMNOPQRSTUVWXYZ234567
for i in $(seq 1 $ACCOUNTS); do
  secret=JBSWY3DPEHPK3P${BASE32:$((i / 32)):1}${BASE32:$((i % 32)):1}
  echo "otpauth://totp/Idle%20$i:user$i@example.com?secret=$secret&issuer=Idle%20$i&period=$PERIOD"
done >"$work/links"
while read -r link; do
  "$CLI" add "$link" --password-file "$work/password" >/dev/null || fail "could not add $link"
done <"$work/links"

start second; pid=$started
focus_window "$pid"
wait_for login_shown || fail "no login form"
type_text "$PASSWORD"; xdotool key Return
wait_for home_shown || fail "no home screen"
sleep 2 # the cards have ticked: every code hidden, the rings drawn
# At the window's first size, as a start shows it.
home_kib=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
# Large enough for every card to be in view.
xdotool windowsize "$window" 2500 1550
sleep 2
echo "pendrel, $ACCOUNTS codes masked, over $SECONDS_MEASURED s:"
read -r cpu wake < <(measure "$pid")
echo "  CPU per minute: $cpu ms   wake-ups per second: $wake"
echo "  resident at home at the window's first size: $((home_kib / 1024)) MiB"

# The codes must stay on show through the measurement: when too little of
# the present period is left, wait for the next one.
left=$(( PERIOD - $(date +%s) % PERIOD ))
if [ "$left" -lt $(( SECONDS_MEASURED + 15 )) ]; then sleep $(( left + 1 )); fi
# Every code on show: the keyboard walks the cards and asks each for a code.
xdotool key ctrl+f
sleep 0.3
xdotool key Down Return
for _ in $(seq 2 $ACCOUNTS); do xdotool key Right Return; done
sleep 2
[ -n "${SHOTS:-}" ] && "$GRAB" "$SHOTS/idle-codes-on-show.png"

echo "pendrel, $ACCOUNTS codes on show, over $SECONDS_MEASURED s:"
read -r cpu wake < <(measure "$pid")
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
echo "  CPU per minute: $cpu ms   wake-ups per second: $wake   resident: $((rss / 1024)) MiB"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

# The peer on a display of its own, with the same links.
peer=$(env -u DISPLAY GRAB="$GRAB" "$(dirname "$0")/idle_peer_otpclient.sh" "$work/links" \
  "$SECONDS_MEASURED")
if [ -z "$peer" ]; then
  echo "OTPClient: not measured (install Debian's otpclient)"
  exit 0
fi
read -r peer_cpu peer_wake peer_home_kib peer_gl_kib <<<"$peer"
echo "OTPClient, $ACCOUNTS codes on show, over $SECONDS_MEASURED s:"
echo "  CPU per minute: $peer_cpu ms   wake-ups per second: $peer_wake"
echo "OTPClient at home with $ACCOUNTS accounts after a start: resident" \
  "$((peer_home_kib / 1024)) MiB, $((peer_gl_kib / 1024)) MiB of it its GL renderer"
awk -v c="$cpu" -v pc="$peer_cpu" -v w="$wake" -v h="$home_kib" -v ph="$peer_home_kib" \
  -v pg="$peer_gl_kib" 'BEGIN {
  printf "\nRatios (lower is better):\n"
  printf "%-44s %6s   (goal <= 1.0)\n", "idle CPU with codes on show vs OTPClient",
    (pc > 0 ? sprintf("%.2f", c / pc) : "-")
  printf "%-44s %6.1f   (goal <= 5)\n", "wake-ups per second with codes on show", w
  printf "%-44s %6.2f   (goal <= 1.0)\n", "resident memory at home vs OTPClient", h / ph
  printf "%-44s %6.2f   (goal <= 1.0)\n", "  vs OTPClient without its GL renderer", h / (ph - pg)
}'