#pragma once
#include <string>

#include <sys/stat.h>

#include "platform/files/FailureWords.hpp"

namespace qv {

// Where a written file goes, and the rules for what may stand there.

// The destination as the writer sees it: the directory it stands in, its name there and
// what stands there now (st, when it exists).
struct Destination {
    std::string directory;
    std::string name;
    bool exists = false;
    struct stat st {};
};

enum class IfExists { Replace, Refuse };

// The destination of a host path, after the rules of SafeFile.hpp's createSafeFile: links
// followed to a regular file, each held to the rule of the directory it stands in; anything
// else, a read-only file, an untrusted entry of a shared sticky directory, and with
// IfExists::Refuse anything at all that stands there, refused by a FileFailure.
Destination examineDestination(const std::string& path, IfExists ifExists);

// Whether the entry may be written in that directory by this user under the kernel's rules
// for shared sticky directories (protected_symlinks, protected_regular): it is ours or the
// directory owner's, or the directory is no shared sticky one. `untrusted` is the refusal,
// naming the rule.
bool trustedIn(const struct stat& directory, const struct stat& entry);
FileFailure untrusted(const struct stat& entry);

// Whether two stats are of the same file (device and inode).
bool sameFile(const struct stat& a, const struct stat& b);

}  // namespace qv
