# The WebAssembly programs (included by the top CMakeLists.txt when building with emscripten,
# cmake/toolchains/emscripten.cmake): qvtool for node, over the machine's own files, and the
# page's program.
add_library(qv_wasm_compat STATIC ${CMAKE_SOURCE_DIR}/web/compat/WasmCompat.cpp)
set(QV_WASM_COMPAT_JS ${CMAKE_SOURCE_DIR}/web/compat/wasm-compat.js)

# qvtool under node sees the machine's file system itself (NODERAWFS), as the native qvtool does.
target_link_libraries(qvtool PRIVATE qv_wasm_compat)
target_link_options(qvtool PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  --js-library=${QV_WASM_COMPAT_JS})
set_property(TARGET qvtool APPEND PROPERTY LINK_DEPENDS ${QV_WASM_COMPAT_JS})
