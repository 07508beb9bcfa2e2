#include "platform/files/FailureWords.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qv {

std::string shortMessageFor(int error, const char* missing) {
    switch (error) {
        case ENOENT: return missing;
        case ENOTDIR:
        case ELOOP: return "Path not found";
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EBUSY: return "Permission denied";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "Disk full";
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ: return "Bad file name";
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return "Device unavailable";
        default: return "Device I/O error";
    }
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

FileFailure::FileFailure(const std::string& message, std::string reason)
    : RuntimeFailure(message), reason(std::move(reason)) {}

std::string reasonOf(const RuntimeFailure& failure) {
    if (const auto* file = dynamic_cast<const FileFailure*>(&failure)) return file->reason;
    return failure.what();
}

FileFailure failureFor(int error, const char* missing, const std::string& doing) {
    const std::string text = std::strerror(error);
    return FileFailure(shortMessageFor(error, missing), doing.empty() ? text : doing + ": " + text);
}

void failWith(int error, const char* missing, const std::string& doing) { throw failureFor(error, missing, doing); }

FileFailure notARegularFile(mode_t mode) { return FileFailure("Permission denied", kindOf(mode) + ", not a regular file"); }

}  // namespace qv
