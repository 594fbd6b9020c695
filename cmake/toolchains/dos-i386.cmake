# The MS-DOS program, built with Debian's own gcc: -m16 makes 32-bit-operand code that runs in real
# mode on an 80386 or later. Freestanding, without exceptions or run-time type information; the
# program brings its own small runtime (dos/) and is linked into an MZ executable by its own linker
# script, so that no library of the build machine comes in.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Nothing can be linked without the program's own runtime, so the compiler checks only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of the Release build: small code")
set(CIDFILTER_DOS_PROGRAM ON)
