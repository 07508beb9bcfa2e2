// Declarations this emscripten's C library lacks, given to every file of the WebAssembly
// build (the toolchain includes this header first), so the shared sources build unchanged.
// Their definitions are in WasmCompat.cpp, linked into the WebAssembly programs alone.
#pragma once

#include <time.h>

// The coarse clocks (which the console's frame pacing reads) as their precise forms: this C
// library fails them (EINVAL), and in a page the precise ones cost no more.
#undef CLOCK_REALTIME_COARSE
#define CLOCK_REALTIME_COARSE CLOCK_REALTIME
#undef CLOCK_MONOTONIC_COARSE
#define CLOCK_MONOTONIC_COARSE CLOCK_MONOTONIC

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
