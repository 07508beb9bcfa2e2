# 32-bit x86 (i686) with Debian's cross compiler (g++-i686-linux-gnu): long double is the x87
# format, so the generator runs on the native extended arithmetic without the x86-64 kernel,
# and there is no __int128. The processor runs the programs itself: the tests start through
# the target root's own dynamic loader, which finds the target's libraries there, so no
# 32-bit libraries need be installed on the machine. A kernel built without 32-bit support
# cannot start them; there qemu-user's x87 (which keeps the precision control) runs them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_TARGET_TRIPLET i686-linux-gnu)
set(QV_TARGET_RUNNER /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
set(QV_TARGET_EMULATOR qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
