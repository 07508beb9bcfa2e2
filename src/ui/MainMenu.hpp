#pragma once
#include <functional>
#include <string_view>

#include "ui/Session.hpp"

namespace qv {

// The notice line of the introduction (67 characters, written at row 22, column 50) and the
// three contact lines of the exit screen (rows 4, 6 and 7).
inline constexpr std::string_view kNoticeLine = "  Copyright (C) The Quenvarlith Developers.  Free To Use And Share.";
inline constexpr std::string_view kContactLines[3] = {
    "     The Quenvarlith Developers",
    "     Write To Us Through The Project's Issue Tracker",
    "     Or Leave A Note With The Source",
};

// The dialogues behind menu items 1 to 6. The default is the real commands of Commands.hpp;
// tests put recording stand-ins in their place.
struct MenuCommands {
    std::function<void(Session&)> keyEntry, encrypt, decrypt, distributionView, streamOutput, negativeCheck;
};
MenuCommands realMenuCommands();

// Start-up (colour question, introduction, bit-pattern table), the main menu until the user
// leaves, and the exit screen. Returns the exit status (0). A RuntimeFailure that the trap
// does not catch propagates to the caller, which ends the program with its message.
// Before items 2 to 6 the generator is prepared (loadKeys, warmUp); when that fails with the
// trap armed, the trap reports it and the command runs all the same, as the step after the
// failing one (each command then stops at its own first failing step).
int runQuenvarlith(Session& session);
int runQuenvarlith(Session& session, const MenuCommands& commands);

}  // namespace qv
