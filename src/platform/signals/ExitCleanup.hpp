#pragma once
#include <span>
#include <string>

namespace qv {

// Temporary files that must not outlive an abnormal exit (a terminating signal, a fatal
// failure). The exit paths call removeTemporaryFiles() before the process ends.
//
// A temporary is registered by the directory it stands in (an open descriptor, which must
// stay open while it is registered) and its name there, so that a path of any length is
// removed. Returns false, and registers nothing, when the name cannot be held (longer than
// a name may be, or no memory left); there is no limit on how many are registered at once.
bool registerTemporaryFile(int directoryFd, const std::string& name);
void unregisterTemporaryFile(int directoryFd, const std::string& name);
// Async-signal-safe: unlinks every registered file.
void removeTemporaryFiles();

// Every signal that ends a process when it is not handled and that a handler may catch
// (hang-up, interrupt, quit, the faults, the user and timer signals, broken pipes, the real-time
// signals, ...), SIGXFSZ apart (see ignoreFileSizeSignal).
std::span<const int> terminatingSignals();
// Async-signal-safe: removes the registered temporaries, then ends the process by the signal
// itself, as it would have ended unhandled (a calling shell sees the signal; a fault dumps core).
[[noreturn]] void endBySignal(int signal);

// SIGXFSZ ignored: a write past the file size limit then fails with EFBIG, as a full disk
// fails, instead of killing the process in the middle of a file.
void ignoreFileSizeSignal();
// For a program without a terminal of its own: every terminating signal removes the
// temporary files, then ends the process by the same signal. Only signals at their default
// action are taken: one the process was started with ignored stays ignored, one with a
// handler (a sanitizer's) keeps it.
void removeTemporaryFilesOnSignals();

}  // namespace qv
