#!/usr/bin/env bash
# End-to-end check of importing under Xvfb: a PNG holding the QR code of an
# HOTP link (RFC 4226's secret, counter 0) is chosen through the real file
# dialog from the import screen, which the home screen's menu opens. The
# screen lists the account; IMPORT stores it, and the new card's copy button
# gives RFC 4226's first code. Screenshots go to $SHOTS.
# usage: e2e_import.sh <pendrel> <screengrab> <clipread> <qrpng> <shots folder>   (inside xvfb-run)
set -euo pipefail
PENDREL=$1 GRAB=$2 CLIPREAD=$3 QRPNG=$4 SHOTS=$5
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"

# The path is typed into the dialog, so it holds only lower-case letters,
# digits and punctuation: a random mixed-case temporary name now and then
# reached the file name field as nothing at all.
code_dir=/tmp/pendrel-e2e-import-$$
mkdir -m 700 "$code_dir"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work" "$code_dir"' EXIT
code_png=$code_dir/rfc4226.png
"$QRPNG" "$code_png" \
  "otpauth://hotp/RFC%204226:e2e@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=RFC%204226&counter=0" \
  || fail "could not draw the QR code"

# The import screen's "Choose a file…" button, outlined in the primary
# colour at the top of the form card (desktop width).
import_shown() { [ "$(count $PRIMARY 620 100 560 120)" -gt 800 ]; }
dialog=""
find_dialog() {
  dialog=$(xdotool search --onlyvisible --pid "$pid" --name '^File Picker$' | head -1)
  [ -n "$dialog" ]
}

start only
pid=$started
wait_for gate_shown || fail "no password gate"
focus_window "$pid"
sleep 0.3
type_text "correct horse"; xdotool key Tab
type_text "correct horse"; xdotool key Tab space
wait_for home_shown || fail "registration did not reach the home screen"

# The "+" button, then "Import", the entry above "Enter a setup key".
click 1152 752
sleep 0.6
"$GRAB" "$SHOTS/import-menu.png"
click 1155 595
wait_for import_shown || fail "the menu did not open the import screen"
"$GRAB" "$SHOTS/import-empty.png"

# "Choose a file…" has the focus; the dialog takes the typed path.
xdotool key space
wait_for find_dialog || fail "no file dialog"
sleep 0.5
# The dialog is centred on the window, its file name field (white) under
# the file list. A click in the field gives that window the keyboard: the
# window xdotool finds for the dialog spans the whole screen, so focusing
# it, or clicking "near its bottom", now and then left the keys with the
# main window beneath, which drops them while the dialog is open. The field
# is checked for text and the path typed again while it stays empty.
field_white() { count FFFFFF 400 512 380 26; }
empty_white=$(field_white)
path_typed() { [ $((empty_white - $(field_white))) -gt 100 ]; }
for _ in 1 2 3; do
  click 590 523
  sleep 0.3
  xdotool key ctrl+a BackSpace
  type_text "$code_png"
  wait_for path_typed && break
done
# The listed account brings the outlined "Clear list" button under it.
preview_shown() { [ "$(count $PRIMARY 630 240 150 40)" -gt 100 ]; }
# A Return that only takes the completer's suggestion (the same file)
# leaves the dialog open; a second one opens the file.
dialog_open() { xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; }
xdotool key Return
for _ in 1 2 3; do
  wait_for preview_shown && break
  dialog_open && xdotool key Return
done
preview_shown || { "$GRAB" "$SHOTS/import-failed.png"; fail "the chosen image's account is not listed"; }
xdotool windowfocus --sync "$window"
sleep 0.5
"$GRAB" "$SHOTS/import-preview.png"

# From the file button: Paste, Scan the screen, the account's box, Clear
# list, IMPORT.
xdotool key Tab Tab Tab Tab Tab Return
wait_for home_shown || fail "IMPORT did not return to the home screen"
sleep 0.5
"$GRAB" "$SHOTS/import-home.png"

# The imported card's copy button gives RFC 4226's code for counter 0.
click 319 287
sleep 0.3
code=$("$CLIPREAD" | sed -n 1p) || fail "could not read the clipboard"
[ "$code" = 755224 ] || fail "the imported card copied '$code', not 755224"

xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
echo "e2e import: passed"
