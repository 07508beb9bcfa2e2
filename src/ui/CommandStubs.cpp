// Placeholder bodies for the menu commands; each is replaced by its own dialogue file.
#include "ui/Commands.hpp"

namespace qv {
void runKeyEntry(Session&) {}
void runEncryptCommand(Session&) {}
void runDecryptCommand(Session&) {}
void runDistributionView(Session&) {}
void runStreamOutputCommand(Session&) {}
void runNegativeStreamCheck(Session&) {}
}  // namespace qv
