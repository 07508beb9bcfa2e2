# 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu); the tests run under
# qemu-user (qemu-aarch64), with the cross compiler's libraries as the target's root.
# There long double is the IEEE quadruple format, so the generator runs on the software model.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QV_TARGET_TRIPLET aarch64-linux-gnu)
set(QV_TARGET_EMULATOR qemu-aarch64)
set(QV_TARGET_LOADER /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
