# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the programs and tests run
# under qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The RPM is for that architecture, as RPM names it.
set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
set(CIDFILTER_TARGET_TRIPLET aarch64-linux-gnu)
set(CIDFILTER_EMULATOR qemu-aarch64-static)
set(CIDFILTER_EMULATOR_PACKAGE qemu-user-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
