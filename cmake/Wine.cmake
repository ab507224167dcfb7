# The Windows build's tests run under Wine, through a wrapper that keeps a
# Wine prefix of the build's own in the build tree (made on first use) and
# runs Wine headless and silent. Every executable target takes the wrapper as
# its CROSSCOMPILING_EMULATOR, which CTest and test discovery use.

find_program(TOMESCAN_WINE wine)
if(NOT TOMESCAN_WINE)
  message(WARNING "wine not found (Debian: wine64): the Windows build's tests cannot run here")
endif()
set(TOMESCAN_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine_run.sh ${TOMESCAN_WINE_PREFIX})
