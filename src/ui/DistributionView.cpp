// Placeholder until this dialogue is built: returns to the menu at once.
#include "ui/Commands.hpp"

namespace qv {
void runDistributionView(Session&) {}
}  // namespace qv
