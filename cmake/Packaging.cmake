# Installation layout and the Debian package.
#
#   cmake --install build --prefix /usr/local [--strip]
#       bin/tomescan, share/man/man1/tomescan.1,
#       share/doc/tomescan/{LICENSE,README.md,CHANGELOG.md}
#   cpack --preset release, or (cd build && cpack -G DEB)
#       tomescan_<version>_<arch>.deb: /usr/bin/tomescan, the manual page
#       compressed, /usr/share/doc/tomescan/{copyright,changelog.gz}
#
# Components: `program` is the binary, `docs` the manual page and the
# documents of a plain install; `debian` (not part of a plain install) holds
# the files in the form Debian wants them, and the package is made of
# `program` and `debian` alone (cmake/CPackProject.cmake.in).

include(GNUInstallDirs)
include(cmake/Release.cmake)

if(WIN32)
  include(cmake/WindowsPackage.cmake)
  return()
endif()

install(TARGETS tomescan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_BINARY_DIR}/man/tomescan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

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
set(CPACK_STRIP_FILES ON)

# The Debian package. Debian wants the licence in a copyright file of its
# own format, the changelog and the manual page compressed with gzip -9n (no
# name, no time stamp, so that the same sources give the same package).
find_program(TOMESCAN_GZIP gzip)
if(TOMESCAN_GZIP)
  set(debian ${PROJECT_BINARY_DIR}/debian)
  tomescan_debian_copyright(${debian}/copyright "${CPACK_PACKAGE_CONTACT}")
  tomescan_debian_changelog(${debian}/changelog "${CPACK_PACKAGE_CONTACT}")
  configure_file(${PROJECT_BINARY_DIR}/man/tomescan.1 ${debian}/tomescan.1 COPYONLY)
  add_custom_command(
    OUTPUT ${debian}/changelog.gz ${debian}/tomescan.1.gz
    COMMAND ${TOMESCAN_GZIP} -9nkf ${debian}/changelog ${debian}/tomescan.1
    DEPENDS ${debian}/changelog ${debian}/tomescan.1
    COMMENT "Compressing the changelog and the manual page for the Debian package")
  add_custom_target(tomescan_debian_files ALL DEPENDS ${debian}/changelog.gz ${debian}/tomescan.1.gz)
  install(FILES ${debian}/copyright ${debian}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${debian}/tomescan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Let dpkg-shlibdeps work out the library dependencies from the binary where it
# is available; elsewhere name the C and C++ runtimes the binary links against.
find_program(TOMESCAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TOMESCAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Settings that differ per generator are made when cpack runs.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProject.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)

include(CPack)
