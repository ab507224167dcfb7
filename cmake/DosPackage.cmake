# The DOS release: one zip whose files a DOS user copies anywhere.
#
#   (cd build-dos && cpack -G ZIP)
#       tomescan-<version>-dos.zip, holding at its top TOMESCAN.COM,
#       README.TXT and LICENSE.TXT; the texts end their lines with CR LF.
#       DOS keeps 8.3 names, so there is no folder above them.

set(dos_texts ${PROJECT_BINARY_DIR}/dos)
add_custom_command(
  OUTPUT ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/dos/README.TXT
          -DOUT=${dos_texts}/README.TXT -P ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${dos_texts}/LICENSE.TXT
          -P ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/dos/README.TXT ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/cmake/DosText.cmake
  COMMENT "The README and the licence as DOS text files")
add_custom_target(tomescan_dos_texts ALL DEPENDS ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT)

install(FILES ${PROJECT_BINARY_DIR}/TOMESCAN.COM ${dos_texts}/README.TXT ${dos_texts}/LICENSE.TXT
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tomescan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TOMESCAN authors")
set(CPACK_PACKAGE_FILE_NAME tomescan-${PROJECT_VERSION}-dos)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
