// Declarations this emscripten's C library lacks, given to every file of the WebAssembly
// build (the toolchain includes this header first), so the shared sources build unchanged.
// Their definitions are in WasmCompat.cpp, linked into the WebAssembly programs alone.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
// Always fails with ENOSYS: callers fall back to a look and a plain rename, which is exact
// in a page where one program alone touches the folder.
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags);

#ifdef __cplusplus
}
#endif
