# Cross build for 32-bit x86 Linux (Debian's i386) with Debian's g++-i686-linux-gnu;
# the tests run under qemu-i386-static.
#
#   cmake --preset i686        (CMakePresets.json names this file)

set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOMESCAN_CROSS_TRIPLET i686-linux-gnu)
set(TOMESCAN_QEMU_MACHINE i386)
set(TOMESCAN_CROSS_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
