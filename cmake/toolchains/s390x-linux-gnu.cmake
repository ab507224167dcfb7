# Cross build for s390x Linux, a big-endian machine with Debian's g++-s390x-linux-gnu;
# the tests run under qemu-s390x-static.
#
#   cmake --preset s390x        (CMakePresets.json names this file)

set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TOMESCAN_CROSS_TRIPLET s390x-linux-gnu)
set(TOMESCAN_QEMU_MACHINE s390x)
set(TOMESCAN_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
