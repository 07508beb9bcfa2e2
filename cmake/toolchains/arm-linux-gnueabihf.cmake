# 32-bit ARM, hard float (Debian's armhf), with Debian's cross compiler
# (g++-arm-linux-gnueabihf); the tests run under qemu-user (qemu-arm). There long double is
# binary64 and there is no __int128: the generator runs on the software model, its 128-bit
# arithmetic on 64-bit words.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QV_TARGET_TRIPLET arm-linux-gnueabihf)
set(QV_TARGET_EMULATOR qemu-arm)
set(QV_TARGET_LOADER /usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
