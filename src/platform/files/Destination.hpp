#pragma once
#include <string>

#include <sys/stat.h>

#include "platform/files/FailureWords.hpp"

namespace qv {

// Where a written file goes, and the rules for what may stand there.

// The destination as the writer sees it: its name in the directory it stands in, and what
// stands there now (st, when it exists).
struct Destination {
    std::string name;
    bool exists = false;
    struct stat st {};
};

enum class IfExists { Replace, Refuse };

// The destination of a host path, after the rules of SafeFile.hpp's createSafeFile: links
// followed to a regular file, each link on the way (in a directory's place as in the last
// name's) held to the rule of the directory it stands in; anything else, a read-only file, an
// untrusted entry of a shared sticky directory, and with IfExists::Refuse anything at all that
// stands there, refused by a FileFailure. The directory it stands in is returned open
// (O_RDONLY) in directoryFd, the caller's to close; the path is never walked again.
Destination examineDestination(const std::string& path, IfExists ifExists, int& directoryFd);

// Whether the entry may be written in that directory, or the link followed, by this user
// under the kernel's strictest rules for shared sticky directories (protected_symlinks=1 for
// links where anyone may write, protected_regular=2 for files where anyone or the group may):
// it is ours or the directory owner's, or the directory is no such shared one. `untrusted` is
// the refusal, naming the rule.
bool trustedIn(const struct stat& directory, const struct stat& entry);
FileFailure untrusted(const struct stat& entry);

// Whether two stats are of the same file (device and inode).
bool sameFile(const struct stat& a, const struct stat& b);

}  // namespace qv
