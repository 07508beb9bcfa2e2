#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include <sys/types.h>

#include "base/RuntimeFailure.hpp"
#include "platform/files/Destination.hpp"
#include "platform/files/Drives.hpp"
#include "platform/files/FailureWords.hpp"

namespace qv {

// Safe reading and writing of host files: the one place where both programs open the files
// they read and write.

// A source by its host path: opened without blocking and without taking it as a controlling
// terminal, and read only when fstat shows a regular file; anything else (a directory, FIFO,
// device, socket) is refused at once with "Permission denied". Returns the whole file, or its
// first atMost bytes when it is longer: a caller that refuses files above some size asks for
// one byte more than it takes. A symbolic link is followed.
std::string readRegularFile(const std::string& path, std::size_t atMost);

// What can be read from an open descriptor (standard input, of whatever kind), up to its end
// or atMost bytes. The descriptor stays open.
std::string readDescriptor(int fd, std::size_t atMost);

// A destination by its host path, written safely. It must be a regular file or not exist yet;
// a symbolic link to a regular file is followed, and the file it names is replaced (the link
// stays a link). A directory, FIFO, device, socket or a link to nothing is refused and left
// as it is, and so is a read-only file (by its mode bits, for root too); "Path not found"
// when the directory it would stand in does not exist. In a sticky directory anyone may write
// to (/tmp), a link or a file there that belongs neither to this user nor to the directory's
// owner is refused, with a reason that names the rule (protected_symlinks, protected_regular).
//
// The bytes go to a temporary file beside the destination, named after it and sixteen random
// hex digits (".NAME.qv-0123456789abcdef"), locked while it is written and registered with the
// exit cleanup. A temporary of the same destination and of this user whose lock can be taken
// has no writer any more and is removed first. commit flushes the file to the disk and renames
// it over the destination; until then, and for good when the file is destroyed without commit
// or any step fails, the destination keeps what it held. With IfExists::Replace, commit looks
// again at what it replaces: only a regular file (no link, not another user's in /tmp) goes.
// A replaced file keeps its owner and group where the process may change them, its permission
// bits (without setuid, setgid and sticky), its extended attributes and ACL (not a file's
// capabilities); a secret file (keys) is always 0600 and gets no ACL; a new file gets 0666 less
// the umask. Where an ACL cannot be kept, the group bits become those the ACL gave the owning
// group, and accessNotice says what was lost. A file with several hard links is replaced by a
// file of its own: the other names keep the earlier contents.
//
// With IfExists::Refuse nothing that stands at the path is replaced: creation fails with the
// reason "exists already" when anything (a link too) is there, and so does commit when
// something has come to stand there since.
std::unique_ptr<OutputFile> createSafeFile(const std::string& path, bool secret, IfExists ifExists = IfExists::Replace);

// What a file made by createSafeFile could not keep of the file it replaces ("could not keep
// its extended attribute system.posix_acl_access"), "" when it kept everything or is another
// kind of file.
std::string accessNotice(const OutputFile& file);

}  // namespace qv
