# Cross build for Linux on another processor with Debian's cross compilers; included by
# toolchain-aarch64-linux-gnu.cmake (arm64) and toolchain-arm-linux-gnueabihf.cmake (armhf),
# which set MAILPAL_CROSS_TRIPLET, MAILPAL_CROSS_ARCH (Debian's name), MAILPAL_CROSS_QEMU and
# CMAKE_SYSTEM_PROCESSOR. MAILPAL_CROSS_SYSROOT is the run-time root that
# scripts/cross-sysroot.sh fills (the target's C/C++ libraries and wide ncurses): the compiler
# finds ncurses there, and the tests run through qemu-user with that root as its -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MAILPAL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MAILPAL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${MAILPAL_CROSS_TRIPLET})

if(NOT MAILPAL_CROSS_SYSROOT)
  message(FATAL_ERROR "MAILPAL_CROSS_SYSROOT must name the ${MAILPAL_CROSS_ARCH} run-time root")
endif()
# try_compile projects read this file again and need the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MAILPAL_CROSS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${MAILPAL_CROSS_TRIPLET} ${MAILPAL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ncurses' libncursesw.so is a linker script naming libncursesw.so.6 and libtinfo, found in
# the root's library folders.
set(MAILPAL_CROSS_LIBDIRS ${MAILPAL_CROSS_SYSROOT}/lib/${MAILPAL_CROSS_TRIPLET}
    ${MAILPAL_CROSS_SYSROOT}/usr/lib/${MAILPAL_CROSS_TRIPLET})
foreach(d ${MAILPAL_CROSS_LIBDIRS})
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${d} -Wl,-rpath-link,${d}")
endforeach()

find_program(MAILPAL_QEMU ${MAILPAL_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MAILPAL_QEMU} -L ${MAILPAL_CROSS_SYSROOT})
