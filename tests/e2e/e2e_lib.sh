# Shared pieces of the end-to-end checks, sourced by each e2e_*.sh script
# after it has set PENDREL and GRAB. Sets up a private sandbox (data, config
# and runtime folders) that is removed with every program still running.
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

PRIMARY=515FE6 BACKGROUND=EBF2F7 WHITE=FFFFFF
# The window's size and its top-left corner on the screen; probes and clicks
# are relative to the corner. The program centres its window on the screen,
# so it sits at 0,0 when the screen is no larger than the window's first size.
W=1200 H=800 X0=0 Y0=0

fail() { echo "FAIL: $*"; exit 1; }
count() { "$GRAB" --count "$1" $(( $2 + X0 )) $(( $3 + Y0 )) "$4" "$5"; }
# Waits up to 10 s for a check to hold.
wait_for() {
  for _ in $(seq 1 50); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}
type_text() { xdotool type --delay 20 "$1"; }
click()     { xdotool mousemove $(( $1 + X0 )) $(( $2 + Y0 )) click 1; }

# The gate's background covers well over a third of the window at any scale.
gate_shown()     { [ "$(count $BACKGROUND 0 0 $W $H)" -gt $((W * H * 2 / 5)) ]; }
login_shown()    { gate_shown && [ "$(count $PRIMARY $((W / 2 - 200)) 0 400 $H)" -gt 15000 ]; }
register_shown() { gate_shown && ! login_shown; }
# The home screen's menu button, bottom right.
home_shown()     { [ "$(count $PRIMARY $((W - 200)) $((H - 200)) 200 200)" -gt 1500 ]; }

# Starts a copy of the program in the background; its pid lands in $started.
start() {
  "$PENDREL" >"$work/out-$1.log" 2>&1 &
  started=$!
}

# Waits for the program's window to show; sets $window, its corner X0, Y0
# and its size W, H in screen pixels.
window=""
find_window() {
  window=$(xdotool search --onlyvisible --pid "$1" --name '^Pendrel$' | head -1)
  [ -n "$window" ]
}
await_window() {
  # Starting is the slowest step on a busy machine: up to 30 s.
  for _ in 1 2 3; do wait_for find_window "$1" && break; done
  if [ -z "$window" ]; then
    cat "$work"/out-*.log
    kill -0 "$1" 2>/dev/null && fail "no Pendrel window (still starting)"
    fail "no Pendrel window (the program ended)"
  fi
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  X0=$X Y0=$Y W=$WIDTH H=$HEIGHT
}

# Without a window manager nothing activates the window; keyboard shortcuts
# need an active window, so give it the input focus by hand.
focus_window() {
  await_window "$1"
  xdotool windowfocus --sync "$window"
  xdotool mousemove $((X0 + W / 2)) $((Y0 + H / 2))
}

# Sets the app password on the register form of the copy with pid $1 (the
# form shown), waits for the home screen and quits that copy.
register_and_quit() {
  focus_window "$1"
  type_text "$2"; xdotool key Tab
  type_text "$2"; xdotool key Tab space
  wait_for home_shown || fail "registration did not reach the home screen"
  xdotool key ctrl+q
  wait "$1" || fail "pendrel did not end cleanly"
}
