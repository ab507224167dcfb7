# The part every Linux cross build shares: Debian's cross compiler for
# TOMESCAN_CROSS_TRIPLET (package g++-<triplet>), its sysroot
# /usr/<triplet>, and the user-mode emulator of qemu-user-static for
# TOMESCAN_QEMU_MACHINE, so that the tests run on this machine.
#
# The including toolchain file sets CMAKE_SYSTEM_PROCESSOR, the two
# variables above and TOMESCAN_CROSS_LOADER, the target's dynamic loader.

set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${TOMESCAN_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOMESCAN_CROSS_TRIPLET}-g++ REQUIRED)

set(TOMESCAN_CROSS_SYSROOT /usr/${TOMESCAN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${TOMESCAN_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator starts the target's dynamic loader from the sysroot, which
# loads the program with the sysroot's libraries. qemu's -L is not used: it
# would show the sysroot in place of the root directory to the emulated
# program, and a DOS path is looked up from the root, one directory at a
# time. CTest and test discovery start every executable target through
# CROSSCOMPILING_EMULATOR.
find_program(TOMESCAN_QEMU NAMES qemu-${TOMESCAN_QEMU_MACHINE}-static qemu-${TOMESCAN_QEMU_MACHINE})
if(NOT TOMESCAN_QEMU)
  message(WARNING "qemu-${TOMESCAN_QEMU_MACHINE}-static not found (Debian: qemu-user-static): "
                  "the ${TOMESCAN_CROSS_TRIPLET} build's tests cannot run here")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOMESCAN_QEMU} ${TOMESCAN_CROSS_SYSROOT}/lib/${TOMESCAN_CROSS_LOADER}
                                  --library-path ${TOMESCAN_CROSS_SYSROOT}/lib)
