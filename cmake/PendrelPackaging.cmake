# The Debian package of Pendrel, made by CPack from the install rules:
# `cpack -G DEB` in the build folder writes pendrel_<version>_<arch>.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pendrel)
set(CPACK_PACKAGE_VENDOR Pendrel)
set(CPACK_PACKAGE_CONTACT "Pendrel <hello@pendrel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop authenticator for two-step sign-in codes")
# The package is installed where Debian's own programs are, whatever the
# prefix of a `cmake --install` on the build machine.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pendrel.app)
# The package's description is the summary above, then this.
set(CPACK_PACKAGE_DESCRIPTION
    "Pendrel keeps your one-time-password accounts (time-based TOTP and
counter-based HOTP codes) on your own computer, shows each account's
current code with the seconds it has left, locks behind a password of
your choice, and writes and reads password-encrypted backup files.
Nothing leaves your machine.")
# dpkg-shlibdeps declares the libraries the programs link; it finds App
# through the program's relative search path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Qt loads at run time rather than links, which dpkg-shlibdeps cannot
# see: the WebP reader for imported QR code pictures. The SVG and X11 plugins
# come with libqt6svg6 and libqt6gui6, which the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")

include(CPack)
