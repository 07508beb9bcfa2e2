# The layers, checked by building: for each library a one-line source, compiled as the
# library's own files are (its include roots and definitions), that includes a header of a
# layer it must not see (the build has to fail) and one it may see (the build has to pass, so
# a failure of the first is the include's and not a typo's). Each pair is two tests. These
# sources stand outside src/, so they try the include roots alone; the include wall's own
# tests (tests/layers/) try the doors inside src/.
set(QV_LAYER_PROBES
  # library      forbidden header                        allowed header
  "qv_base       engine/KeySet.hpp                       base/RuntimeFailure.hpp"
  "qv_engine     formats/KeyFile.hpp                     engine/KeySet.hpp"
  "qv_engine     platform/files/SafeFile.hpp             engine/Generator.hpp"
  "qv_formats    crypt/CryptPipeline.hpp                 engine/KeySet.hpp"
  "qv_formats    platform/files/SafeFile.hpp             formats/KeyFile.hpp"
  "qv_crypt      platform/files/SafeFile.hpp             formats/EncryptedFile.hpp"
  "qv_crypt      ui/Console.hpp                          crypt/CryptPipeline.hpp"
  "qv_codepage   engine/KeySet.hpp                       platform/codepage/Cp437.hpp"
  "qv_graphics   platform/terminal/Screen.hpp            platform/codepage/Cp437.hpp"
  "qv_graphics   formats/KeyFile.hpp                     base/WideArithmetic.hpp"
  "qv_graphics   engine/Generator.hpp                    platform/graphics/GraphicsScreen.hpp"
  "qv_files      platform/terminal/Keys.hpp              platform/codepage/Utf8.hpp"
  "qv_files      formats/KeyFile.hpp                     base/RuntimeFailure.hpp"
  "qv_files      engine/KeySet.hpp                       platform/files/SafeFile.hpp"
  "qv_sound      engine/KeySet.hpp                       platform/sound/Speaker.hpp"
  "qv_time       platform/sound/Speaker.hpp              platform/time/Clock.hpp"
  "qv_terminal   ui/Console.hpp                          platform/signals/ExitCleanup.hpp"
  "qv_terminal   platform/files/SafeFile.hpp             platform/terminal/Keys.hpp"
  "qv_terminal   crypt/CryptPipeline.hpp                 platform/graphics/GraphicsScreen.hpp"
)
set(QV_LAYER_DIR ${CMAKE_BINARY_DIR}/layer-probes)
set(index 0)
foreach(probe ${QV_LAYER_PROBES})
  string(REGEX REPLACE " +" ";" fields "${probe}")
  list(GET fields 0 library)
  list(GET fields 1 forbidden)
  list(GET fields 2 allowed)
  math(EXPR index "${index} + 1")
  foreach(kind forbidden allowed)
    set(name layer_${kind}_${index}_${library})
    file(WRITE ${QV_LAYER_DIR}/${name}.cpp "#include \"${${kind}}\"\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${QV_LAYER_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${library})
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    add_test(NAME Layers.${library}_${kind}_${${kind}}
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
    set_tests_properties(Layers.${library}_${kind}_${${kind}} PROPERTIES LABELS layers
                         RUN_SERIAL TRUE)
    if(kind STREQUAL "forbidden")
      set_tests_properties(Layers.${library}_${kind}_${${kind}} PROPERTIES WILL_FAIL TRUE)
    endif()
  endforeach()
endforeach()

# The include wall (cmake/IncludeWall.cmake): its checker on fixture trees, one row a door,
# and a scratch copy of the project whose real rooms get a `..` and an upward include.
add_test(NAME Layers.include_wall_cases
         COMMAND ${CMAKE_COMMAND} -DQV_WALL_SCRIPT=${CMAKE_SOURCE_DIR}/cmake/CheckIncludes.cmake
                 -DQV_WORK=${CMAKE_BINARY_DIR}/include-wall-cases
                 -P ${CMAKE_SOURCE_DIR}/tests/layers/IncludeWallCases.cmake)
set(QV_SCRATCH_TOOLCHAIN "")
if(CMAKE_TOOLCHAIN_FILE)
  set(QV_SCRATCH_TOOLCHAIN -DQV_TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE})
endif()
add_test(NAME Layers.include_wall_in_the_build
         COMMAND ${CMAKE_COMMAND} -DQV_SOURCE=${CMAKE_SOURCE_DIR}
                 -DQV_WORK=${CMAKE_BINARY_DIR}/include-wall-scratch
                 -DQV_GENERATOR=${CMAKE_GENERATOR} -DQV_COMPILER=${CMAKE_CXX_COMPILER}
                 ${QV_SCRATCH_TOOLCHAIN}
                 -P ${CMAKE_SOURCE_DIR}/tests/layers/ScratchDoors.cmake)
set_tests_properties(Layers.include_wall_cases Layers.include_wall_in_the_build
                     PROPERTIES LABELS layers)
