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
# target's dynamic loader and libraries under the root given with -L. A runner is used where
# this machine can start it (its kernel runs that CPU's programs); else the emulator, where
# one is named.
if(DEFINED QV_TARGET_RUNNER AND DEFINED QV_TARGET_EMULATOR)
  list(GET QV_TARGET_RUNNER 0 qv_runner_program)
  execute_process(COMMAND ${qv_runner_program} --help RESULT_VARIABLE qv_runner_status OUTPUT_QUIET ERROR_QUIET)
  if(NOT qv_runner_status EQUAL 0)
    unset(QV_TARGET_RUNNER)
  endif()
endif()
if(DEFINED QV_TARGET_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_TARGET_RUNNER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_TARGET_EMULATOR} -L /usr/${QV_TARGET_TRIPLET})
endif()
