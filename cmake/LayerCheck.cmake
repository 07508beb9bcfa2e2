# The layers, checked by building: for each library a one-line source that includes a header
# of a layer it must not see (the build has to fail) and one it may see (the build has to
# pass, so a failure of the first is the include's and not a typo's). Each pair is two tests.
set(QV_LAYER_PROBES
  # library      forbidden header                        allowed header
  "qv_engine     formats/KeyFile.hpp                     engine/KeySet.hpp"
  "qv_engine     platform/files/SafeFile.hpp             engine/Generator.hpp"
  "qv_formats    crypt/CryptPipeline.hpp                 engine/KeySet.hpp"
  "qv_formats    platform/files/SafeFile.hpp             formats/KeyFile.hpp"
  "qv_crypt      platform/files/SafeFile.hpp             formats/EncryptedFile.hpp"
  "qv_crypt      ui/Console.hpp                          crypt/CryptPipeline.hpp"
  "qv_codepage   engine/KeySet.hpp                       platform/codepage/Cp437.hpp"
  "qv_graphics   platform/terminal/Screen.hpp            platform/codepage/Cp437.hpp"
  "qv_graphics   formats/KeyFile.hpp                     engine/WideArithmetic.hpp"
  "qv_files      platform/terminal/Keys.hpp              platform/codepage/Utf8.hpp"
  "qv_files      formats/KeyFile.hpp                     engine/RuntimeFailure.hpp"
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
    add_test(NAME Layers.${library}_${kind}_${${kind}}
             COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
    set_tests_properties(Layers.${library}_${kind}_${${kind}} PROPERTIES LABELS layers
                         RUN_SERIAL TRUE)
    if(kind STREQUAL "forbidden")
      set_tests_properties(Layers.${library}_${kind}_${${kind}} PROPERTIES WILL_FAIL TRUE)
    endif()
  endforeach()
endforeach()
