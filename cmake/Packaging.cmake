# Installation layout and the Debian package.
#
#   cmake --install build --prefix /usr/local    bin/tomescan, share/man/man1/tomescan.1
#   (cd build && cpack -G DEB)                    tomescan_1.0_<arch>.deb, installed under /usr

include(GNUInstallDirs)

install(TARGETS tomescan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/tomescan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tomescan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TOMESCAN authors")
set(CPACK_PACKAGE_CONTACT "TOMESCAN authors <tomescan@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list Norton Guide help databases with their titles")
set(CPACK_PACKAGE_DESCRIPTION
    "TOMESCAN lists the Norton Guide help databases (.NG and .EH files) in one or\n"
    "more directories: one line per file with its DOS name, size, date, time and\n"
    "the title read from the guide's header, the guide's credit lines on request,\n"
    "and a totals line per directory. Output can pause after every screenful.\n"
    "The host's files are seen as a DOS program sees them: drive C: is the root,\n"
    "names are shown as 8.3 names, and both backslash and slash separate\n"
    "directories.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

# Let dpkg-shlibdeps work out the library dependencies from the binary where it
# is available; elsewhere name the C and C++ runtimes the binary links against.
find_program(TOMESCAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TOMESCAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
