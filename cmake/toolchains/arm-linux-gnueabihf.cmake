# Cross build for 32-bit ARM Linux (hard float) with Debian's g++-arm-linux-gnueabihf; the programs
# and tests run under qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# The Debian package is for that architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
set(CIDFILTER_TARGET_TRIPLET arm-linux-gnueabihf)
set(CIDFILTER_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
