#!/usr/bin/env bash
# Start-up figures of the real program on an X server (run inside xvfb-run),
# each the median of $RUNS fresh starts, beside its reference measured in
# this same run:
#   - resident memory (VmRSS) at the first window, against OTPClient's at its
#     first window;
#   - resident memory on the home screen with 20 accounts, after logging in;
#   - with 100,000 accounts in the store: the time from the start to the
#     first window and the resident memory then, against the goals of
#     200 ms and 100 MiB.
# usage: startup_memory.sh <pendrel> <first_window> <fill_store> <screengrab>
set -euo pipefail
PENDREL=$1 PROBE=$2 FILL=$3 GRAB=$4
RUNS=${RUNS:-3}
PEER=${PEER:-otpclient}
export QT_QPA_PLATFORM=xcb
source "$(dirname "$0")/../tests/e2e/e2e_lib.sh"
DATABASE=$XDG_DATA_HOME/Pendrel/database
PASSWORD="correct horse"
# The first window has drawn its first frame well before then; Pendrel's
# splash stays for 1.5 s, so both programs still show their first window.
SETTLE_MS=700

fresh_sandbox() {
  rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$work/home"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$work/home"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# first_window_of <program> [arguments]: one "window_ms=... rss_kib=..." line
# per run, each from a fresh sandbox (HOME too: the peer keeps its files there).
first_window_of() {
  for _ in $(seq "$RUNS"); do
    fresh_sandbox
    HOME=$work/home "$PROBE" "$SETTLE_MS" "$@" 2>/dev/null | tail -1
  done
}

if ! command -v "$PEER" >/dev/null; then
  echo "FAIL: the peer $PEER is not installed (apt-get install otpclient)"
  exit 1
fi

ours=$(first_window_of "$PENDREL")
# GTK probes the display's GL visuals on the first start of any GTK program
# on a display and leaves them on the root window (GDK_VISUALS) for later
# ones; that first probe loads the whole GL stack (some 55 MiB more). On a
# desktop another GTK program has always started before, so one unmeasured
# start of the peer comes first.
RUNS=1 first_window_of "$PEER" >/dev/null
theirs=$(first_window_of "$PEER")
ours_rss=$(echo "$ours" | field rss_kib | median)
theirs_rss=$(echo "$theirs" | field rss_kib | median)

# Home with 20 accounts: register on a first start, put the accounts in
# while the program is closed, then log in on a second start.
fresh_sandbox
start register; pid=$started
await_window "$pid"
wait_for register_shown || fail "no register form"
register_and_quit "$pid" "$PASSWORD"
"$FILL" "$DATABASE" 20 || fail "could not add the accounts"
home=()
for _ in $(seq "$RUNS"); do
  start login; pid=$started
  await_window "$pid"
  wait_for login_shown || fail "no login form"
  focus_window "$pid"
  type_text "$PASSWORD"; xdotool key Return
  wait_for home_shown || fail "no home screen after the login"
  sleep 1.5 # the cards have ticked once: every code hidden, the rings drawn
  home+=("$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")")
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
home_rss=$(printf '%s\n' "${home[@]}" | median)

# 100,000 accounts: the store is locked before the first window shows and
# read once its first frame is up; the memory is read after both.
fresh_sandbox
"$FILL" "$DATABASE" 100000 || fail "could not add the accounts"
large=$(for _ in $(seq "$RUNS"); do "$PROBE" "$SETTLE_MS" "$PENDREL" 2>/dev/null | tail -1; done)
large_ms=$(echo "$large" | field window_ms | median)
large_rss=$(echo "$large" | field rss_kib | median)

echo "Start-up of pendrel, median of $RUNS starts (ratio: pendrel / reference)"
printf '%-46s %10s %12s %7s\n' "figure" "pendrel" "reference" "ratio"
printf '%-46s %7s MiB %8s MiB %7s\n' "RSS at the first window (vs $PEER)" \
  "$(mib "$ours_rss")" "$(mib "$theirs_rss")" "$(ratio "$ours_rss" "$theirs_rss")"
printf '%-46s %7s MiB %12s %7s\n' "RSS at home, 20 accounts" "$(mib "$home_rss")" \
  "idle_cost.sh" "-"
printf '%-46s %7s ms  %9s ms  %7s\n' "100,000 accounts: time to the first window" \
  "$large_ms" 200 "$(ratio "$large_ms" 200)"
printf '%-46s %7s MiB %8s MiB %7s\n' "100,000 accounts: RSS at the first window" \
  "$(mib "$large_rss")" 100 "$(ratio "$large_rss" 102400)"
