#pragma once
#include "ui/Session.hpp"

namespace qv {

// The dialogues behind the menu items. Each returns to the main menu when it is done.
void runKeyEntry(Session& session);              // item 1
void runEncryptCommand(Session& session);        // item 2
void runDecryptCommand(Session& session);        // item 3
void runDistributionView(Session& session);      // item 4
void runStreamOutputCommand(Session& session);   // item 5
void runNegativeStreamCheck(Session& session);   // item 6

}  // namespace qv
