# What every Debian cross toolchain here shares; the including file sets QV_TARGET_TRIPLET
# (the GNU triplet of the compiler and of its root under /usr) and either QV_TARGET_EMULATOR
# (qemu-user, given the root with -L) or QV_TARGET_RUNNER (the whole command that starts a
# target program, for a CPU this one runs itself).
set(CMAKE_C_COMPILER ${QV_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QV_TARGET_TRIPLET}-g++)

# Libraries and headers come from the target's root only; programs run at build time are
# the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${QV_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the test discovery run the target's programs through qemu-user, which finds the
# target's dynamic loader and libraries under the root given with -L.
if(DEFINED QV_TARGET_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_TARGET_RUNNER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_TARGET_EMULATOR} -L /usr/${QV_TARGET_TRIPLET})
endif()
