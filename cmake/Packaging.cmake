# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh does it all).
# It holds exactly what `cmake --install` installs: the program, the menu entry, the icons, the
# AppStream data and the manual page; tests and benchmarks have no install rules.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelmiro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pelmiro developers")
set(CPACK_PACKAGE_CONTACT "Pelmiro developers <developers@qinsor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Qinsor dynamic-DNS service")
set(CPACK_PACKAGE_DESCRIPTION
    "Qinsor Pelmiro keeps a dynamic-DNS service told of this computer's public IPv4 address, so
that the domain names you hold there keep pointing at the computer. It lives in the
notification area, shows the state of every domain in its window, announces changes in
notices, watches the computer's addresses once a second and, behind a router, updates every
30 minutes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install with DESTDIR into the staging folder, so that the install rules see the real prefix
# (/usr): the menu entry names the program by its installed path.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${PELMIRO_SERVICE_HOST}/")
# The libraries the program needs, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's plugin for Wayland desktops, which the binary does not link: without it the
# program opens only X11 displays (XWayland included).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
