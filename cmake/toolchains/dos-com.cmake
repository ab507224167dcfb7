# TOMESCAN.COM for MS-DOS: Debian's i686 cross compiler (package
# g++-i686-linux-gnu) generating 16-bit code for the tiny model. Nothing of
# a C library or libgcc is linked; the platform in src/platform/dos/ and its
# runtime give everything the program calls.
#
#   cmake --preset dos            (CMakePresets.json names this file)

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TOMESCAN_PLATFORM dos CACHE STRING "The platform the program is built for" FORCE)

find_program(CMAKE_CXX_COMPILER NAMES i686-linux-gnu-g++ i686-linux-gnu-g++-12 REQUIRED)
find_program(CMAKE_OBJCOPY NAMES i686-linux-gnu-objcopy REQUIRED)

# 16-bit code for a 386 and later, no start-up of the C library, no position
# independence (DOS loads the file where it is linked to run). The guard that
# takes addresses below 4 KiB for null pointers does not hold in real mode,
# where the program segment prefix lies there. Each function and datum has a
# section of its own, and the link keeps only those the program reaches:
# what the shared code has for the hosts alone (the long names of /L, the
# UTF-8 reader of their names) takes no room in the 64 KB segment.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pie -fno-pic \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics --param=min-pagesize=0 \
-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib -static -no-pie -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,--gc-sections")
# The compiler's test programs cannot link without our start-up.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
