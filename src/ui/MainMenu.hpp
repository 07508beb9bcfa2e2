#pragma once
#include "ui/Session.hpp"

namespace qv {

// Start-up (colour question, introduction, bit-pattern table), the main menu until the user
// leaves, and the exit screen. Returns the exit status (0). A RuntimeFailure that the trap
// does not catch propagates to the caller, which ends the program with its message.
int runQuenvarlith(Session& session);

}  // namespace qv
