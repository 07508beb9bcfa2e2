#include "FileWords.hpp"

#include <sys/stat.h>

#include <cstring>

#include "platform/files/SafeFile.hpp"

namespace qv::tool {

namespace {

std::string withReason(const std::string& message, const std::string& reason) {
    return reason.empty() || reason == message ? message : message + ": " + reason;
}

}  // namespace

std::string errorWords(int error, const char* missing) {
    return withReason(shortMessageFor(error, missing), std::strerror(error));
}

std::string failureWords(const RuntimeFailure& failure) { return withReason(failure.what(), reasonOf(failure)); }

// The safe writer's words for the same kinds.
std::string kindWords(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

}  // namespace qv::tool
