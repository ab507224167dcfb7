# The DOS releases, both made by `cpack --preset dos` (or cd build-dos &&
# cpack -G ZIP):
#
#   tomescan-<version>-dos.ZIP   TOMESCAN.COM, README.TXT and LICENSE.TXT at
#                                its top, for a DOS user to copy anywhere
#   TOMESCAN.ZIP                 the same in FreeDOS's package layout, which
#                                its installer unpacks under C:\FDOS:
#                                APPINFO\TOMESCAN.LSM (the package's record),
#                                BIN\TOMESCAN.COM, DOC\TOMESCAN\README.TXT
#                                and LICENSE.TXT
#
# The texts end their lines with CR LF; every name is an 8.3 name. Each zip
# is one component of the install (CPack's archive per component).

include(cmake/Release.cmake)

set(dos_texts ${PROJECT_BINARY_DIR}/dos)
configure_file(${PROJECT_SOURCE_DIR}/packaging/freedos/TOMESCAN.LSM.in ${dos_texts}/TOMESCAN.LSM.LF
               @ONLY)
add_custom_command(
  OUTPUT ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT ${dos_texts}/TOMESCAN.LSM
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/dos/README.TXT
          -DOUT=${dos_texts}/README.TXT -P ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${dos_texts}/LICENSE.TXT
          -P ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${dos_texts}/TOMESCAN.LSM.LF -DOUT=${dos_texts}/TOMESCAN.LSM
          -P ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/dos/README.TXT ${PROJECT_SOURCE_DIR}/LICENSE
          ${dos_texts}/TOMESCAN.LSM.LF ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  COMMENT "The README, the licence and the package record as DOS text files")
add_custom_target(tomescan_dos_texts ALL
                  DEPENDS ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT ${dos_texts}/TOMESCAN.LSM)

install(FILES ${PROJECT_BINARY_DIR}/TOMESCAN.COM ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT
        DESTINATION . COMPONENT plain)
install(FILES ${dos_texts}/TOMESCAN.LSM DESTINATION APPINFO COMPONENT freedos)
install(FILES ${PROJECT_BINARY_DIR}/TOMESCAN.COM DESTINATION BIN COMPONENT freedos)
install(FILES ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT DESTINATION DOC/TOMESCAN
        COMPONENT freedos)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tomescan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TOMESCAN authors")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plain freedos)
# The FreeDOS package goes by its 8.3 name in capitals, as DOS shows it;
# CPack gives both zips the one extension.
set(CPACK_ARCHIVE_FILE_EXTENSION ZIP)
set(CPACK_ARCHIVE_PLAIN_FILE_NAME tomescan-${PROJECT_VERSION}-dos)
set(CPACK_ARCHIVE_FREEDOS_FILE_NAME TOMESCAN)
include(CPack)
