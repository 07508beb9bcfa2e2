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
// when the directory it would stand in does not exist. The path is walked one name at a time
// (at most 40 links in all): in a sticky directory anyone may write to (/tmp), a link that
// belongs neither to this user nor to the directory's owner is refused, in a directory's place
// as in the last name's; in a sticky directory anyone or the group may write to, such a file
// is refused; each with a reason that names the rule (protected_symlinks, protected_regular).
//
// The bytes go to a temporary file beside the destination, named after it and sixteen random
// hex digits (".NAME.qv-0123456789abcdef"), created 0600 (no one else can open it while it is
// written), locked and registered with the exit cleanup. A temporary of the same destination
// and of this user whose lock can be taken has no writer any more and is removed first; one
// that someone else opened and locked before the writer could is removed and another tried,
// a few times, then creation fails. commit flushes the file to the disk, gives it its access
// and renames it over the destination; until then, and for good when the file is destroyed
// without commit or any step fails, the destination keeps what it held. With
// IfExists::Replace, commit looks again at what it replaces: only a regular file (no link, not
// another user's in /tmp) goes. A replaced file keeps exactly its earlier access: its owner
// and group where the process may change them, its permission bits (without setuid, setgid
// and sticky), its extended attributes and ACL, and no ACL where it had none (not a file's
// capabilities); a secret file (keys) is always 0600 and has no ACL; a new file gets what a
// file created there with 0666 gets (the directory's default ACL, else 0666 less the umask).
// Where an ACL cannot be kept, the group bits become those the ACL gave the owning group, and
// the file's accessNotice says what was lost; on a disk that keeps no permissions (FAT) the
// file is written all the same and accessNotice says so, once per disk. A file with several
// hard links is replaced by a file of its own: the other names keep the earlier contents.
//
// With IfExists::Refuse nothing that stands at the path is replaced: creation fails with the
// reason "exists already" when anything (a link too) is there, and so does commit when
// something has come to stand there since.
std::unique_ptr<OutputFile> createSafeFile(const std::string& path, bool secret, IfExists ifExists = IfExists::Replace);

// What a file made by createSafeFile could not keep of the file it replaces ("could not keep
// its extended attribute system.posix_acl_access"), or that its disk keeps no permissions; ""
// when it kept everything (the file's own OutputFile::accessNotice).
std::string accessNotice(const OutputFile& file);

}  // namespace qv
