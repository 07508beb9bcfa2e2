# WebAssembly with Debian's emscripten (package emscripten; it builds offline from Debian's
# own prebuilt library cache, so EM_CACHE is left as the package sets it). long double is the
# IEEE quadruple format there, so the generator runs on the software model of the extended
# arithmetic. Programs are .js loaders beside their .wasm, started by node (qvtool, with the
# machine's files) or by the page (web/).
#
# Every file is compiled with web/compat/WasmCompat.hpp included first: the few declarations
# this C library lacks, so the shared sources build unchanged (their definitions are linked
# into the WebAssembly programs alone).
#
# QV_WASM_EXCEPTIONS: wasm (the default; native WebAssembly exceptions, fast) or js (the
# JavaScript-emulated ones, which the page needs: this binaryen's Asyncify cannot unwind
# through native exceptions).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
get_filename_component(QV_WASM_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(QV_WASM_EXCEPTIONS wasm CACHE STRING "Exceptions in WebAssembly: wasm or js")
if(QV_WASM_EXCEPTIONS STREQUAL "js")
  set(QV_WASM_EXCEPTION_FLAG -fexceptions)
else()
  set(QV_WASM_EXCEPTION_FLAG -fwasm-exceptions)
endif()
set(CMAKE_CXX_FLAGS_INIT "-include ${QV_WASM_SOURCE_DIR}/web/compat/WasmCompat.hpp ${QV_WASM_EXCEPTION_FLAG}")
# A stack of 5 MiB, as Debian 12's emscripten gives by default: later ones give 64 KiB, which
# the program overflows (a file refused as too large ended in "memory access out of bounds").
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QV_WASM_EXCEPTION_FLAG} -sTOTAL_STACK=5242880")
# Node 18 and later would fetch() the .wasm by its path, which fails: the loader reads it.
set(QV_TARGET_RUNNER node --no-experimental-fetch)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_TARGET_RUNNER})
set(QUENVARLITH_SOFT_FLOAT ON CACHE BOOL "" FORCE)
# 128-bit integers on 64-bit words: WebAssembly has 64-bit multiply and divide instructions
# but none for 128 bits, so unsigned __int128 becomes calls to the compiler's helpers
# (__multi3, __udivti3, the shifts); the words' forms inline and made the software step
# about a fifth faster (bench/WebBench.cpp). Both forms give the same results.
set(QUENVARLITH_PORTABLE_WIDE ON CACHE BOOL "" FORCE)
set(QUENVARLITH_TESTS OFF CACHE STRING "" FORCE)
set(QUENVARLITH_BENCH OFF CACHE BOOL "" FORCE)
