# The Debian package: `cmake --build build --target package` makes linkora_VERSION_ARCH.deb.
# Its Depends come from the libraries the binary links (dpkg-shlibdeps); no maintainer scripts are
# needed, since dpkg's triggers refresh the desktop's menu and icon caches.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME linkora)
set(CPACK_PACKAGE_VENDOR "The Linkora developers")
set(LINKORA_MAINTAINER "The Linkora developers <linkora@localhost>" CACHE STRING
    "Name and mail address of the package's maintainer")
set(CPACK_PACKAGE_CONTACT "${LINKORA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graphical serial-line terminal")
# the extended description, as a package manager shows it below the summary
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Linkora talks to a serial line: a USB serial adapter, a board's console or
a modem. Received text appears in an 80 x 25 character-cell window with 150
lines of scroll-back and a Page Mode that freezes the view while data keeps
arriving; typed keys are sent to the line, the arrows and Home as ANSI escape
sequences.

The bit rate (any rate the driver accepts), parity, data and stop bits, wrap
and hardware or XON/XOFF flow control are set in a Settings dialog and kept
in linkora.ini. Ports are named com1, usb0, acm0 and the like, or by a link to
any device.")
# The files Debian asks of every package: its copyright and its changelog, compressed.
include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                   COMMAND gzip -9 -n -c changelog > changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_dir})

include(CPack)
