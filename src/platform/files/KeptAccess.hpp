#pragma once
#include <string>

#include "platform/files/Destination.hpp"

namespace qv {

// The access a file that replaces another keeps of it.

// Gives the open temporary fd, which will replace the existing destination d (its directory
// open as directoryFd), the earlier file's owner and group where the process may change them,
// its permission bits (without setuid, setgid and sticky), its extended attributes and ACL
// (not a file's capabilities); a secret file is 0600 and gets no ACL. Returns what could not
// be kept, in words for its user ("" when all was kept). Throws FileFailure when the
// permission bits cannot be given.
// Where the file system keeps no permissions at all (vfat), the file is written all the same
// and the returned words say so, once per file system in a run.
std::string keepAccess(int directoryFd, const Destination& d, int fd, bool secret);

// Gives the open temporary fd, which will be a new file in the directory open as directoryFd,
// the access a file created there with 0666 gets: the directory's default ACL where it has one
// (as the kernel applies it), else 0666 less the umask; a secret file is 0600 with no ACL.
// Returns and throws as keepAccess.
std::string giveNewAccess(int directoryFd, int fd, bool secret);

}  // namespace qv
