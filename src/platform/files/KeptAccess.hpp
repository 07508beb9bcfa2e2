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
std::string keepAccess(int directoryFd, const Destination& d, int fd, bool secret);

}  // namespace qv
