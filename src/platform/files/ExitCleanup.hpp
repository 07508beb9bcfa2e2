#pragma once
#include <string>

namespace qv {

// Temporary files that must not outlive an abnormal exit (Ctrl+C, SIGTERM, SIGHUP, a fatal
// failure). The exit paths call removeTemporaryFiles() before the process ends.
void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);
// Whether this process has the path registered (is still writing it).
bool isRegisteredTemporaryFile(const std::string& path);
// Async-signal-safe: unlinks every registered file.
void removeTemporaryFiles();

// SIGXFSZ ignored: a write past the file size limit then fails with EFBIG, as a full disk
// fails, instead of killing the process in the middle of a file.
void ignoreFileSizeSignal();
// For a program without a terminal of its own: SIGINT, SIGTERM and SIGHUP remove the
// temporary files, then end the process by the same signal.
void removeTemporaryFilesOnSignals();

}  // namespace qv
