# The doors tried on the real build: a scratch copy of the project gets a source in its real
# rooms that reaches past the wall, is configured, and must fail to build with the offending
# file and line (cmake -DQV_SOURCE=... -DQV_WORK=... -DQV_GENERATOR=... -DQV_COMPILER=...
# [-DQV_TOOLCHAIN=...] -P this file).
#  1. src/engine/: a quoted `../formats/...` (the compiler finds it beside the file) and an
#     upward `formats/...` include: building qv_engine fails before anything compiles.
#  2. src/main.cpp: a quoted include of a room the program does not link, which the compiler
#     finds beside main.cpp: quenvarlith's include step fails (the step alone, as building
#     the program would first compile every room; part 1 shows the step stops its target).
cmake_minimum_required(VERSION 3.20)

set(tree ${QV_WORK}/tree)
set(build ${QV_WORK}/build)
file(REMOVE_RECURSE ${QV_WORK})
file(MAKE_DIRECTORY ${tree})
foreach(part CMakeLists.txt cmake src tools packaging)
  file(COPY ${QV_SOURCE}/${part} DESTINATION ${tree})
endforeach()

function(expect_refusal target)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${target} -j 2
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    message(FATAL_ERROR "building ${target} went through the door:\n${out}")
  endif()
  foreach(expected IN LISTS ARGN)
    if(NOT out MATCHES "${expected}")
      message(FATAL_ERROR "building ${target} failed, but not with ${expected}:\n${out}")
    endif()
  endforeach()
  if(out MATCHES "Building CXX")
    message(FATAL_ERROR "building ${target} compiled before its includes were checked:\n${out}")
  endif()
  message("${target} refused as expected")
endfunction()

file(WRITE ${tree}/src/engine/DoorProbe.cpp
     "#include \"engine/KeySet.hpp\"\n#include \"../formats/NumberText.hpp\"\n")
file(WRITE ${tree}/src/engine/UpwardProbe.cpp "\n#include \"formats/KeyFile.hpp\"\n")
set(options -DQUENVARLITH_TESTS=OFF -DQUENVARLITH_BENCH=OFF -DCMAKE_CXX_COMPILER=${QV_COMPILER})
if(QV_TOOLCHAIN)
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${QV_TOOLCHAIN})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G ${QV_GENERATOR} ${options}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the scratch copy does not configure:\n${out}")
endif()
expect_refusal(qv_engine
  "src/engine/DoorProbe\\.cpp:2: error: #include \"\\.\\./formats/NumberText\\.hpp\": `\\.\\.`"
  "src/engine/UpwardProbe\\.cpp:2: error: #include \"formats/KeyFile\\.hpp\": qv_engine does not link qv_formats")

file(REMOVE ${tree}/src/engine/DoorProbe.cpp ${tree}/src/engine/UpwardProbe.cpp)
file(READ ${tree}/src/main.cpp main)
file(WRITE ${tree}/src/main.cpp "${main}#include \"formats/KeyFile.hpp\"\n")
string(REGEX MATCHALL "\n" lines "${main}")
list(LENGTH lines count)
math(EXPR line "${count} + 1")
expect_refusal(quenvarlith_includes
  "src/main\\.cpp:${line}: error: #include \"formats/KeyFile\\.hpp\": quenvarlith does not link qv_formats")
