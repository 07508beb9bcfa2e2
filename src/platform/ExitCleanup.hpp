#pragma once
#include <string>

namespace qv {

// Temporary files that must not outlive an abnormal exit (Ctrl+C, SIGTERM, SIGHUP, a fatal
// failure). The exit paths call removeTemporaryFiles() before the process ends.
void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);
// Async-signal-safe: unlinks every registered file.
void removeTemporaryFiles();

}  // namespace qv
