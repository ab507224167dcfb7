# The Windows release: one zip that a user unpacks anywhere.
#
#   (cd build-windows && cpack -G ZIP)
#       tomescan-<version>-win64.zip, holding tomescan-<version>-win64/ with
#       tomescan.exe (stripped, no DLL beside it), README.md, LICENSE.txt and
#       tomescan.txt (the manual page as plain text); the texts end their
#       lines with CR LF, as Windows text files do.

find_program(TOMESCAN_GROFF groff REQUIRED)
set(windows_texts ${PROJECT_BINARY_DIR}/windows)
add_custom_command(
  OUTPUT ${windows_texts}/LICENSE.txt ${windows_texts}/tomescan.txt
  COMMAND ${CMAKE_COMMAND} -DGROFF=${TOMESCAN_GROFF} -DMANUAL=${PROJECT_BINARY_DIR}/man/tomescan.1
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${windows_texts}
          -P ${PROJECT_SOURCE_DIR}/cmake/WindowsTexts.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/man/tomescan.1 ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/cmake/WindowsTexts.cmake
  COMMENT "The licence and the manual as Windows text files")
add_custom_target(tomescan_windows_texts ALL
                  DEPENDS ${windows_texts}/LICENSE.txt ${windows_texts}/tomescan.txt)

install(TARGETS tomescan RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${windows_texts}/LICENSE.txt
              ${windows_texts}/tomescan.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tomescan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TOMESCAN authors")
set(CPACK_PACKAGE_FILE_NAME tomescan-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
