#include "platform/files/FailureWords.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

// The host's error numbers in the program's words, each as a user would meet it.
TEST(FailureWords, HostErrorsInTheProgramsWords) {
    const struct {
        int error;
        const char* message;
    } cases[] = {
        {ENOENT, "File not found"},      {ENOTDIR, "Path not found"},    {ELOOP, "Path not found"},
        {EACCES, "Permission denied"},   {EPERM, "Permission denied"},   {EISDIR, "Permission denied"},
        {EROFS, "Permission denied"},    {ETXTBSY, "Permission denied"}, {EBUSY, "Permission denied"},
        {ENOSPC, "Disk full"},           {EDQUOT, "Disk full"},          {EFBIG, "Disk full"},
        {ENAMETOOLONG, "Bad file name"}, {EINVAL, "Bad file name"},      {EILSEQ, "Bad file name"},
        {ENXIO, "Device unavailable"},   {ENODEV, "Device unavailable"}, {ENOMEDIUM, "Device unavailable"},
        {EIO, "Device I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        EXPECT_EQ(c.message, shortMessageFor(c.error));
    }
    EXPECT_EQ("Path not found", shortMessageFor(ENOENT, "Path not found"));
}

// Each kind of file that is not a regular one, named as both programs name it: a block and
// a character device are both "a device".
TEST(FailureWords, KindsOfFileInTheWordsAUserKnows) {
    const struct {
        mode_t mode;
        const char* kind;
    } cases[] = {
        {S_IFDIR | 0755, "a directory"}, {S_IFIFO | 0644, "a FIFO"},   {S_IFCHR | 0620, "a device"},
        {S_IFBLK | 0660, "a device"},    {S_IFSOCK | 0777, "a socket"}, {S_IFLNK | 0777, "a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.kind, kindOf(c.mode));
    }
}

}  // namespace
}  // namespace qv
