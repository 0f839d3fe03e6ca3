#!/usr/bin/env bash
# End-to-end check of an installed Pendrel: installs the build into a fresh
# prefix, validates the desktop entry and the metainfo, checks the icon at
# every size, runs the installed command-line program when there is one, and
# starts the installed pendrel, which must find its library through its own
# search path and show its window under the class its desktop entry names.
# The login and home screens of that run are saved under the names the
# metainfo publishes, in $SHOTS/appstream.
# usage: e2e_install.sh <cmake> <build folder> <app id> <screengrab> <e2e_accounts> <shots folder> [<cli program name>]
#        (inside xvfb-run)
set -euo pipefail
CMAKE=$1 BUILD=$2 APP_ID=$3 GRAB=$4 ACCOUNTS=$5 SHOTS=$6/appstream CLI=${7:-}
mkdir -p "$SHOTS"
source "$(dirname "$0")/e2e_lib.sh"
# Only the installed tree's own search path may lead to its library.
unset LD_LIBRARY_PATH
prefix=$work/prefix
PENDREL=$prefix/bin/pendrel
PASSWORD="correct horse"

"$CMAKE" --install "$BUILD" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install failed"; }

desktop=$prefix/share/applications/$APP_ID.desktop
metainfo=$prefix/share/metainfo/$APP_ID.metainfo.xml
[ -f "$desktop" ] || fail "no desktop entry at $desktop"
[ -f "$metainfo" ] || fail "no metainfo at $metainfo"
# desktop-file-validate before 0.27 (Debian 12 has 0.26) predates the
# SingleMainWindow key of the desktop entry format 1.5 and calls it an
# error; any other error fails.
errors=$(desktop-file-validate "$desktop" | grep ': error:' | grep -v ' key "SingleMainWindow" ' || true)
[ -z "$errors" ] || fail "the desktop entry is not valid: $errors"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log"; fail "the metainfo is not valid"; }

icons=$prefix/share/icons/hicolor
[ -f "$icons/scalable/apps/$APP_ID.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
  png=$icons/${size}x${size}/apps/$APP_ID.png
  [ -f "$png" ] || fail "no $size px icon"
  # Square at its folder's size, with a transparent background.
  file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" \
    || fail "the $size px icon is $(file -b "$png")"
done

if [ -n "$CLI" ]; then
  "$prefix/bin/$CLI" --help >"$work/cli.log" 2>&1 || { cat "$work/cli.log"; fail "$CLI --help failed"; }
fi

library=$(ldd "$PENDREL" | sed -n 's/^\s*libApp\.so => \(\S*\) .*/\1/p')
case $(readlink -f "$library") in
  "$(readlink -f "$prefix")"/*) ;;
  *) fail "the installed pendrel loads App from '$library', not from its prefix" ;;
esac

# White cards fill the grid area of the home screen.
cards_shown() { home_shown && [ "$(count $WHITE 0 150 $W 400)" -gt 150000 ]; }

# First start: the set-up screen, in the window the desktop entry names.
start first; pid=$started
await_window "$pid"
wait_for register_shown || fail "no set-up screen"
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
# WM_CLASS(STRING) = "<instance>", "<class>": the class must match exactly.
wm_class=$(xprop -id "$window" WM_CLASS)
[ "${wm_class##*, }" = "\"$class\"" ] || fail "the desktop entry names the class '$class', the window has $wm_class"
register_and_quit "$pid" "$PASSWORD"

# Second start, with accounts stored: the login form, then the codes.
"$ACCOUNTS" add "$XDG_DATA_HOME/Pendrel/database" || fail "could not add the accounts"
start second; pid=$started
await_window "$pid"
wait_for login_shown || fail "no login form"
focus_window "$pid"
sleep 0.3
"$GRAB" "$SHOTS/login.png"
type_text "$PASSWORD"; xdotool key Return
wait_for cards_shown || fail "the login did not reach the accounts"
sleep 0.5
"$GRAB" "$SHOTS/home.png"
xdotool key ctrl+q
wait "$pid" || fail "pendrel did not end cleanly"
echo "e2e install: passed"
