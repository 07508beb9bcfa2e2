# The include wall's checker on small fixture trees, one row a door it must shut or a way it
# must leave open (cmake -DQV_WALL_SCRIPT=... -DQV_WORK=... -P this file). Each row builds a
# tree of two rooms, low/ and high/, writes its file, and runs the checker as the build does
# for one target; a row that expects a refusal names the message and its file:line.
cmake_minimum_required(VERSION 3.20)

# name | target | own room | PUBLIC links | PRIVATE links | file | its text ("\n" between lines)
#      | what the checker says: PASS, or a regular expression its refusal must match
set(QV_CASES
  "a quoted ../ include inside a room, found by the compiler beside the file|qv_low|qv_low|||low/Door.cpp|// a<semicolon> b<bracket>\n\n#include \"../high/High.hpp\"|low/Door.cpp:3: error: #include \"\\.\\./high/High\\.hpp\": `\\.\\.` and absolute names are refused"
  "a ../ that stays inside its own room|qv_low|qv_low|||low/Door.cpp|#include \"../low/Low.hpp\"|low/Door.cpp:1: error: .*refused"
  "an absolute name|qv_low|qv_low|||low/Door.cpp|#include \"/usr/include/stdio.h\"|low/Door.cpp:1: error: .*refused"
  "an upward include in a room|qv_low|qv_low|||low/Up.cpp|#include <vector>\n#include \"high/High.hpp\"|low/Up.cpp:2: error: #include \"high/High\\.hpp\": qv_low does not link qv_high"
  "an upward include in angle brackets|qv_low|qv_low|||low/Up.cpp|#  include <high/High.hpp>|low/Up.cpp:1: error: #include <high/High\\.hpp>: qv_low does not link qv_high"
  "a room's include of a room it links|qv_high|qv_high||qv_low|high/Uses.cpp|#include \"low/Low.hpp\"|PASS"
  "a room's include beside the file and from its own root|qv_low|qv_low|||low/Own.cpp|#include \"Low.hpp\"\n#include \"low/Low.hpp\"|PASS"
  "system headers|qv_low|qv_low|||low/Own.cpp|#include <vector>\n#include <sys/stat.h>|PASS"
  "a header's include of a room linked PRIVATE|qv_high|qv_high||qv_low|high/Uses.hpp|#pragma once\n#include \"low/Low.hpp\"|high/Uses.hpp:2: error: .*must link qv_low PUBLIC"
  "a header's include of a room linked PUBLIC|qv_high|qv_high|qv_low||high/Uses.hpp|#include \"low/Low.hpp\"|PASS"
  "a PUBLIC link no header needs|qv_high|qv_high|qv_low||high/Uses.cpp|#include \"low/Low.hpp\"|error: qv_high links qv_low PUBLIC, but none of its headers includes that room: link it PRIVATE"
  "a program beside the rooms reaching a room it does not link|program||qv_low||main.cpp|#include \"low/Low.hpp\"\n#include \"high/High.hpp\"|main.cpp:2: error: #include \"high/High\\.hpp\": program does not link qv_high"
  "a program's include of a header beside it|program||||Tool.cpp|#include \"Tool.hpp\"|PASS"
  "a quoted name that is no file of ours|qv_low|qv_low|||low/Own.cpp|#include \"nowhere/Missing.hpp\"|low/Own.cpp:1: error: #include \"nowhere/Missing\\.hpp\": names no header"
)

set(failed "")
set(index 0)
foreach(row IN LISTS QV_CASES)
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 target)
  list(GET fields 2 own)
  list(GET fields 3 public)
  list(GET fields 4 private)
  list(GET fields 5 path)
  list(GET fields 6 text)
  list(GET fields 7 expected)
  # A semicolon or an open bracket in a file's text (which a CMake list cannot hold) is
  # written as <semicolon> or <bracket>.
  string(REPLACE "\\n" "\n" text "${text}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<bracket>" "[" text "${text}")

  set(tree ${QV_WORK}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/low/Low.hpp "#pragma once\n")
  file(WRITE ${tree}/src/high/High.hpp "#pragma once\n")
  file(WRITE ${tree}/src/Tool.hpp "#pragma once\n")
  file(WRITE ${tree}/src/${path} "${text}\n")
  set(files ${tree}/src/${path})
  if(own)
    string(REGEX REPLACE "^qv_" "" folder "${own}")
    file(GLOB_RECURSE files ${tree}/src/${folder}/*)
  endif()
  file(WRITE ${tree}/args.cmake "
set(QV_WALL_TARGET ${target})
set(QV_WALL_SRC ${tree}/src)
set(QV_WALL_ROOMS \"qv_low=low;qv_high=high\")
set(QV_WALL_OWN \"${own}\")
set(QV_WALL_PUBLIC \"${public}\")
set(QV_WALL_PRIVATE \"${private}\")
set(QV_WALL_FILES \"${files}\")
set(QV_WALL_STAMP ${tree}/passed)
")
  execute_process(COMMAND ${CMAKE_COMMAND} -DQV_WALL_ARGS=${tree}/args.cmake -P ${QV_WALL_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0 OR NOT EXISTS ${tree}/passed)
      list(APPEND failed "${name}: refused, expected to pass:\n${out}")
    endif()
  elseif(status EQUAL 0 OR EXISTS ${tree}/passed)
    list(APPEND failed "${name}: passed, expected a refusal matching ${expected}")
  elseif(NOT out MATCHES "${expected}")
    list(APPEND failed "${name}: refused, but not with ${expected}:\n${out}")
  endif()
endforeach()

if(failed)
  string(JOIN "\n\n" text ${failed})
  message(FATAL_ERROR "${text}")
endif()
message("${index} cases as expected")
