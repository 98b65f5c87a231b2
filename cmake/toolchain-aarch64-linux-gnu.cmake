# Cross build for arm64 Linux (Raspberry Pi and other small boards) with Debian's
# g++-aarch64-linux-gnu. MAILPAL_ARM64_SYSROOT is the run-time root that
# scripts/arm64-sysroot.sh fills (the arm64 C/C++ libraries and wide ncurses): the compiler
# finds ncurses there, and the tests run through qemu-user with that root as its -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT MAILPAL_ARM64_SYSROOT)
  message(FATAL_ERROR "MAILPAL_ARM64_SYSROOT must name the arm64 run-time root")
endif()
# try_compile projects read this file again and need the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MAILPAL_ARM64_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${MAILPAL_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ncurses' libncursesw.so is a linker script naming libncursesw.so.6 and libtinfo, found in
# the root's library folders.
set(mailpal_arm64_libs ${MAILPAL_ARM64_SYSROOT}/lib/aarch64-linux-gnu
    ${MAILPAL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu)
foreach(d ${mailpal_arm64_libs})
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${d} -Wl,-rpath-link,${d}")
endforeach()

find_program(MAILPAL_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MAILPAL_QEMU_AARCH64} -L ${MAILPAL_ARM64_SYSROOT})
