#!/usr/bin/env bash
# The Debian package: CPack builds it from the install rules into a fresh
# folder; it must be named pendrel_<version>_<arch>.deb, hold the programs,
# the private library, the desktop entry, the metainfo and the icons under
# /usr, and declare what it needs to run.
# usage: e2e_package.sh <cpack> <build folder> <version> <app id> [<cli program name>]
set -euo pipefail
CPACK=$1 BUILD=$2 VERSION=$3 APP_ID=$4 CLI=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$CPACK" -G DEB --config "$BUILD/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/pendrel_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"), only: $(ls "$work")"

[ "$(dpkg-deb --field "$deb" Package)" = pendrel ] || fail "the package is not named pendrel"
[ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "the package is not in section utils"
# Found by dpkg-shlibdeps in what the programs link, and declared by hand
# for the plugin Qt loads at run time.
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6widgets6 libqt6svg6 libsodium23 libzxing2 qt6-image-formats-plugins; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] \
    || fail "Depends lacks $needed: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
has() { grep -qx -- "$1" <<<"$contents" || fail "the package lacks $1"; }
has ./usr/bin/pendrel
[ -z "$CLI" ] || has "./usr/bin/$CLI"
grep -qx '\./usr/lib/\(.*/\)\?pendrel/libApp\.so' <<<"$contents" || fail "the package lacks libApp.so"
has "./usr/share/applications/$APP_ID.desktop"
has "./usr/share/metainfo/$APP_ID.metainfo.xml"
has "./usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
for size in 16 24 32 48 64 128 256 512; do
  has "./usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
done
echo "e2e package: passed"
