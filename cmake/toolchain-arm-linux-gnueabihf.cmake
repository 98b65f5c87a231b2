# armhf Linux (32-bit Raspberry Pi OS, ARMv7 boards) with g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MAILPAL_CROSS_TRIPLET arm-linux-gnueabihf)
set(MAILPAL_CROSS_ARCH armhf)
set(MAILPAL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
# GCC notes at every std::initializer_list argument that GCC 7.1 changed how it is passed;
# the programs and their libraries are built by one compiler.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-psabi")
