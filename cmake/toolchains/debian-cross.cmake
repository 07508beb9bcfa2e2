# What every Debian cross toolchain here shares; the including file sets QV_TARGET_TRIPLET
# (the GNU triplet of the compiler and of its root under /usr) and QV_TARGET_EMULATOR
# (qemu-user) with QV_TARGET_LOADER (the root's dynamic loader), or QV_TARGET_RUNNER (the
# whole command that starts a target program, for a CPU this one runs itself), or both.
set(CMAKE_C_COMPILER ${QV_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QV_TARGET_TRIPLET}-g++)

# Libraries and headers come from the target's root only; programs run at build time are
# the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${QV_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the test discovery run the target's programs through qemu-user, started as the
# target root's own dynamic loader (QV_TARGET_LOADER) given the program, which finds the
# target's libraries there. Not qemu's -L: it makes every absolute path the program opens
# look under the target's root first, so "/" itself is that root, and a writer that walks a
# path from "/" one name at a time finds none of the machine's directories. A runner is used where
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
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_TARGET_EMULATOR} ${QV_TARGET_LOADER} --library-path /usr/${QV_TARGET_TRIPLET}/lib)
endif()
