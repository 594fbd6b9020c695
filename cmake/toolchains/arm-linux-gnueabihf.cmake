# Cross build for 32-bit ARM Linux (hard float) with Debian's g++-arm-linux-gnueabihf; the programs
# and tests run under qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# The packages are for that architecture, as Debian and RPM name it.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
set(CPACK_RPM_PACKAGE_ARCHITECTURE armv7hl)
set(CIDFILTER_TARGET_TRIPLET arm-linux-gnueabihf)
set(CIDFILTER_EMULATOR qemu-arm-static)
set(CIDFILTER_EMULATOR_PACKAGE qemu-user-static)
# 64-bit times and file offsets, as on the 64-bit systems: times past 2038 and files past 2 GiB.
set(CMAKE_C_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
