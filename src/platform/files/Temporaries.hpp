#pragma once
#include <string>

namespace qv {

// The temporary files a destination is written to before it is put in place, by the
// destination's directory (an open descriptor) and name there. A temporary is named after its
// destination and sixteen random hex digits (".NAME.qv-0123456789abcdef") and is locked (an
// open file description lock) for as long as its writer writes it.

// Removes the temporaries of this destination and of this user whose lock can be taken: their
// writer is gone (killed before it could clean up). Those being written stay.
void removeStaleTemporaries(int directoryFd, const std::string& name);

// A new temporary of this destination, created 0600 and locked; returns its descriptor and
// puts its name in `temporary`. Throws FileFailure when it cannot be created, or when each of
// a few new temporaries was opened by someone else before it could be locked (none is left).
int createTemporary(int directoryFd, const std::string& name, std::string& temporary);

}  // namespace qv
