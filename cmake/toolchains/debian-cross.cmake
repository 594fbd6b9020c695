# What the Linux cross builds share, for the target that the including toolchain file names:
# Debian's cross compilers, the target's own libraries only, and qemu-user-static to run what was
# built. Building needs no qemu; without it the tests are built but cannot run (tests.cmake).
set(CMAKE_C_COMPILER ${CIDFILTER_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CIDFILTER_TARGET_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CIDFILTER_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests link statically too, so that qemu needs no library root of the target.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(CIDFILTER_EMULATOR_PROGRAM NAMES ${CIDFILTER_EMULATOR})
if(CIDFILTER_EMULATOR_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CIDFILTER_EMULATOR_PROGRAM})
endif()
