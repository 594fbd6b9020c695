# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64); the tests run
# under Wine (wine64). Building needs no Wine; without it the tests are built but cannot run
# (tests.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers of the POSIX thread model: GoogleTest needs the C++ library's threads, which the
# Win32 thread model of this GCC lacks. The product itself starts no thread.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links the C and C++ runtimes in, so it runs without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian installs wine64 outside the search path.
set(CIDFILTER_EMULATOR wine64)
set(CIDFILTER_EMULATOR_PACKAGE wine64)
find_program(CIDFILTER_EMULATOR_PROGRAM NAMES wine64 PATHS /usr/lib/wine)
if(CIDFILTER_EMULATOR_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CIDFILTER_EMULATOR_PROGRAM})
endif()
