# Cross build for 64-bit Arm Linux (Debian's arm64) with Debian's g++-aarch64-linux-gnu;
# the tests run under qemu-aarch64-static.
#
#   cmake --preset arm64        (CMakePresets.json names this file)

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOMESCAN_CROSS_TRIPLET aarch64-linux-gnu)
set(TOMESCAN_QEMU_MACHINE aarch64)
set(TOMESCAN_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
