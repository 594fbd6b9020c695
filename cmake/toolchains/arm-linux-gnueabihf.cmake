# Cross build for 32-bit ARM Linux (hard float) with Debian's g++-arm-linux-gnueabihf; the programs
# and tests run under qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# The RPM is for that architecture, as RPM names it.
set(CPACK_RPM_PACKAGE_ARCHITECTURE armv7hl)
set(CIDFILTER_TARGET_TRIPLET arm-linux-gnueabihf)
set(CIDFILTER_EMULATOR qemu-arm-static)
set(CIDFILTER_EMULATOR_PACKAGE qemu-user-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
