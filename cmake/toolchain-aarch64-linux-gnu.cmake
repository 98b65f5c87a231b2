# arm64 Linux (Raspberry Pi OS 64-bit and other small boards) with g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MAILPAL_CROSS_TRIPLET aarch64-linux-gnu)
set(MAILPAL_CROSS_ARCH arm64)
set(MAILPAL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
