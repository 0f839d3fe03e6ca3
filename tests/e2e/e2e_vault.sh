#!/usr/bin/env bash
# End-to-end check of the encryption of the accounts under Xvfb: register,
# add an account through the setup form, turn encryption on in the
# settings' security section, quit; then no file in the data or
# configuration folder holds the account's secret or the app password. The
# next start asks for the password, which opens the card again; turning
# encryption off and starting once more still shows it. The console output
# never shows the secret or the password. Screenshots of the security
# section (light and dark, 1x and 2x) and of its dialog go to $SHOTS.
# usage: e2e_vault.sh <pendrel> <screengrab> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 SHOTS=$3
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"
DATABASE=$XDG_DATA_HOME/Pendrel/database
SETTINGS=$XDG_CONFIG_HOME/Pendrel/settings.ini
PASSWORD="correct horse"
SECRET=KRUGS4ZANFZSAYLOEBSTELJS

# White cards fill the grid area.
cards_shown() { home_shown && [ "$(count $WHITE 0 150 $W 400)" -gt 40000 ]; }
# The setup form's type selector, top of its card (desktop width).
setup_shown() { [ "$(count $PRIMARY 620 130 200 50)" -gt 1500 ]; }
# The security section's button, a primary pill in the bottom right corner
# once the settings are scrolled to their end ($1 is the scale).
security_button_shown() {
  local scale=${1:-1}
  [ "$(count $PRIMARY $((W - scale * 300)) $((H - scale * 80)) $((scale * 300)) $((scale * 80)))" \
    -gt $((scale * scale * 5000)) ]
}
# A dialog's dimmed backdrop darkens the screen background everywhere.
dialog_shown() { [ "$(count $BACKGROUND 0 0 $W $H)" -lt 1000 ]; }
dialog_gone() { ! dialog_shown; }
# Lines of any file in the data and configuration folders that hold the
# secret or the password.
revealing_lines() {
  # grep ends with 1 when nothing matches, which is the hoped-for answer.
  { grep -rcaF -e "$SECRET" -e "$PASSWORD" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" || true; } |
    awk -F: '{ sum += $NF } END { print sum + 0 }'
}

log_in() {
  wait_for login_shown || fail "no login form ($1)"
  focus_window "$pid"
  type_text "$PASSWORD"; xdotool key Return
  wait_for cards_shown || fail "the password did not open the card ($1)"
}

# The gear button of the home bar, left of the lock button ($1 is the
# scale); then the wheel scrolls the settings to their end, the security
# section, whose button is the last thing on the screen.
open_security() {
  local scale=${1:-1}
  click $((W - scale * 78)) $((scale * 32))
  sleep 1
  xdotool mousemove $((X0 + W * 3 / 4)) $((Y0 + H / 2)) click --repeat 25 --delay 20 5
  wait_for security_button_shown "$scale" || fail "no security section at the end of the settings"
  sleep 0.3
}

# The button opens the dialog, which has the keyboard: the password and
# Enter switch.
switch_encryption() {
  click $((W - 160)) $((H - 45))
  wait_for dialog_shown || fail "no password dialog ($1)"
  sleep 0.5
  [ -z "${2:-}" ] || "$GRAB" "$SHOTS/$2"
  type_text "$PASSWORD"; xdotool key Return
  wait_for dialog_gone || fail "the dialog stayed ($1)"
  sleep 0.5
}

# First start: register and add a time-based account with every default.
start first; pid=$started
wait_for register_shown || fail "no register form"
focus_window "$pid"
type_text "$PASSWORD"; xdotool key Tab
type_text "$PASSWORD"; xdotool key Tab space
wait_for home_shown || fail "registration did not reach the home screen"
click 1152 752
sleep 0.6
click 1155 675
wait_for setup_shown || fail "the menu did not open the setup form"
type_text "vault@example.com"; xdotool key Tab
type_text "Vault"; xdotool key Tab
type_text "$SECRET"
xdotool key Tab Tab Tab Tab space
wait_for cards_shown || fail "saving the account did not show its card"
[ "$(revealing_lines)" -gt 0 ] || fail "plain mode should keep the secret readable (is grep looking?)"

# Then turn encryption on.
open_security
"$GRAB" "$SHOTS/vault-security-off.png"
switch_encryption "turning on" vault-dialog.png
"$GRAB" "$SHOTS/vault-security-on.png"
[ -f "$DATABASE/otp_collection.vaultkey" ] || fail "no key file after turning encryption on"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"

n=$(revealing_lines)
[ "$n" -eq 0 ] || fail "$n lines of the data or configuration files hold the secret or the password"
[ ! -e "$DATABASE/otp_collection.store" ] || fail "the plain data file is still there"
! grep -q '^AUTH_PASSWORD=.' "$XDG_CONFIG_HOME/Pendrel/preferences.ini" || fail "the app password is still stored"

# Second start, dark: the password opens the vault; encryption goes off.
mkdir -p "$(dirname "$SETTINGS")"
echo "theme=dark" >"$SETTINGS"
start second; pid=$started
log_in "vault mode"
open_security
"$GRAB" "$SHOTS/vault-security-on-dark.png"
switch_encryption "turning off"
"$GRAB" "$SHOTS/vault-security-off-dark.png"
[ ! -e "$DATABASE/otp_collection.vaultkey" ] || fail "the key file is still there after turning encryption off"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
grep -q '^AUTH_PASSWORD=.' "$XDG_CONFIG_HOME/Pendrel/preferences.ini" || fail "plain mode stored no password"

# Third start, at 2x: plain mode again, the card is still there.
rm -f "$SETTINGS"
QT_SCALE_FACTOR=2 start third; pid=$started
await_window "$pid"
log_in "plain mode again"
open_security 2
"$GRAB" "$SHOTS/vault-security-off-2x.png"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
# Nor did the program's console output show either.
! grep -qaF -e "$SECRET" -e "$PASSWORD" "$work"/out-*.log || fail "the console output holds the secret or the password"
echo "e2e vault: passed"
