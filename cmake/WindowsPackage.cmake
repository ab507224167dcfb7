# The Windows release: one zip that a user unpacks anywhere.
#
#   (cd build-windows && cpack -G ZIP)
#       tomescan-<version>-win64.zip, holding tomescan-<version>-win64/ with
#       tomescan.exe (stripped, no DLL beside it), README.txt (written for
#       Windows users, packaging/windows/README.txt), LICENSE.txt and
#       tomescan.txt (what differs on Windows, then the manual page as plain
#       text); the texts end their lines with CR LF, as Windows text files do.

find_program(TOMESCAN_GROFF groff REQUIRED)
set(windows_texts ${PROJECT_BINARY_DIR}/windows)
set(windows_sources ${PROJECT_SOURCE_DIR}/packaging/windows)
add_custom_command(
  OUTPUT ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt ${windows_texts}/tomescan.txt
  COMMAND ${CMAKE_COMMAND} -DGROFF=${TOMESCAN_GROFF} -DMANUAL=${PROJECT_BINARY_DIR}/man/tomescan.1
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DREADME=${windows_sources}/README.txt
          -DWINDOWS_SECTION=${windows_sources}/manual-windows.txt
          -DPROJECT_VERSION=${PROJECT_VERSION} -DOUT=${windows_texts}
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsTexts.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/man/tomescan.1 ${PROJECT_SOURCE_DIR}/LICENSE
          ${windows_sources}/README.txt ${windows_sources}/manual-windows.txt
          ${PROJECT_SOURCE_DIR}/cmake/WindowsTexts.cmake
  COMMENT "The README, the licence and the manual as Windows text files")
add_custom_target(
  tomescan_windows_texts ALL
  DEPENDS ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt ${windows_texts}/tomescan.txt)

install(TARGETS tomescan RUNTIME DESTINATION .)
install(FILES ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt ${windows_texts}/tomescan.txt
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tomescan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TOMESCAN authors")
set(CPACK_PACKAGE_FILE_NAME tomescan-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
