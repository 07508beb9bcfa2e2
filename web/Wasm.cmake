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

# The page (make web): the program on the page's devices (src/platform/page), its loader and
# its WebAssembly, written with the terminal into one HTML file. The WebAssembly goes in
# gzip-compressed and the page compiles it from the start (web/page/program.js), rather than
# the loader's own inlining (SINGLE_FILE): that made the page twice as large to read and
# fetched the program back from a data: URL of a megabyte and more, a tenth of a second spent
# before compiling could even begin.
#
# One thread that yields, not a worker with threads: threads need SharedArrayBuffer, which a
# page opened from file:// never gets (it needs cross-origin isolation headers from a
# server). The program gives the thread back to the page at its key polls, screens and waits
# (emscripten_sleep under Asyncify), which unwinds and rewinds the stack between main and the
# wait. Asyncify cannot unwind through native WebAssembly exceptions in this binaryen, so
# this build takes the JavaScript-emulated ones (QV_WASM_EXCEPTIONS=js, build-web/). The cost:
# code that throws or unwinds (number text, the file dialogues) runs slower through those
# exceptions and Asyncify's instrumentation, and work hands the thread back every 30 ms or so
# (a trip through the page's event loop); the generator's step, which never waits, is kept
# out of Asyncify's instrumentation (below) and timed in the page itself (bench_WebBench).
if(QV_WASM_EXCEPTIONS STREQUAL "js")
  qv_library(qv_page platform/page PUBLIC qv_sound qv_terminal qv_time PRIVATE qv_signals)
  #
  # Asyncify instruments every function that might reach a wait, and with the emulated
  # exceptions every call made inside a try or with a destructor to run (invoke_*) counts as
  # one: the generator's step, whose failing path builds its exception, would pay for saving
  # and checking its state at every call. The functions in never-waits.txt never reach a wait
  # (the step computes and at worst throws), so they are left as compiled. A name there that
  # no longer exists makes the link warn ("removelist contained a non-existing function").
  add_executable(quenvarlith-page ${CMAKE_SOURCE_DIR}/web/page/main.cpp ${CMAKE_SOURCE_DIR}/web/page/StepTiming.cpp)
  target_link_libraries(quenvarlith-page PRIVATE qv_engine qv_files qv_page qv_signals qv_ui qv_wasm_compat)
  set(QV_PAGE_JS ${CMAKE_SOURCE_DIR}/web/page/bridge.js)
  set(QV_NEVER_WAITS ${CMAKE_SOURCE_DIR}/web/page/never-waits.txt)
  target_link_options(quenvarlith-page PRIVATE
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=262144 -sASYNCIFY_REMOVE=@${QV_NEVER_WAITS}
    -sMODULARIZE=1 -sEXPORT_NAME=createQuenvarlith -sENVIRONMENT=web,node
    -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=FS
    --js-library=${QV_PAGE_JS} --js-library=${QV_WASM_COMPAT_JS})
  set_property(TARGET quenvarlith-page APPEND PROPERTY LINK_DEPENDS ${QV_PAGE_JS} ${QV_WASM_COMPAT_JS} ${QV_NEVER_WAITS})

  # The terminal (and the browser tests' driver) as the lock file pins them, installed into
  # the build tree by npm ci: from npm's cache where it holds them, else from the registry.
  set(QV_NPM ${CMAKE_BINARY_DIR}/npm)
  set(QV_XTERM ${QV_NPM}/node_modules/@xterm)
  add_custom_command(OUTPUT ${QV_NPM}/node_modules/.package-lock.json
    BYPRODUCTS ${QV_XTERM}/xterm/css/xterm.css ${QV_XTERM}/xterm/lib/xterm.js ${QV_XTERM}/addon-image/lib/addon-image.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_NPM}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json ${QV_NPM}
    COMMAND npm ci --prefer-offline --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${QV_NPM}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json
    COMMENT "Installing the page's terminal from the lock file (npm ci)")
  set(QV_PAGE_PARTS ${CMAKE_SOURCE_DIR}/web/page/page.html ${QV_XTERM}/xterm/css/xterm.css)
  set(QV_PAGE_SCRIPTS ${CMAKE_SOURCE_DIR}/web/page/program.js ${QV_XTERM}/xterm/lib/xterm.js
    ${QV_XTERM}/addon-image/lib/addon-image.js $<TARGET_FILE_DIR:quenvarlith-page>/quenvarlith-page.js
    ${CMAKE_SOURCE_DIR}/web/page/page.js)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quenvarlith.html
    COMMAND node ${CMAKE_SOURCE_DIR}/web/page/make-page.mjs ${QV_PAGE_PARTS}
            $<TARGET_FILE_DIR:quenvarlith-page>/quenvarlith-page.wasm ${CMAKE_BINARY_DIR}/quenvarlith.html
            ${QV_PAGE_SCRIPTS}
    DEPENDS quenvarlith-page ${QV_NPM}/node_modules/.package-lock.json ${CMAKE_SOURCE_DIR}/web/page/make-page.mjs ${QV_PAGE_PARTS} ${QV_PAGE_SCRIPTS}
    COMMENT "Writing the page quenvarlith.html")
  add_custom_target(page ALL DEPENDS ${CMAKE_BINARY_DIR}/quenvarlith.html)
endif()

# The WebAssembly timed under node, for bench/WebBench.cpp: in the page's build (web-page/), as
# the page's program is built; in the other, with native WebAssembly exceptions, to compare.
add_executable(web-timings EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/WebPrograms/WebTimings.cpp)
target_include_directories(web-timings PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(web-timings PRIVATE qv_base qv_crypt qv_engine qv_formats qv_wasm_compat)
target_link_options(web-timings PRIVATE -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  --js-library=${QV_WASM_COMPAT_JS})
