#include "ui/Session.hpp"

#include <optional>

namespace qv {

// The path as typed is all the user has seen of the file: the confirmation shows it, not the
// entry behind it. Where that entry is no longer the one listed, the listing on the screen
// is wrong, so it is shown again rather than guessed at.
bool listingChanged(Session& session, const std::string& path) {
    const std::optional<std::string> now = session.drives.changedSinceListing(path);
    if (!now) return false;
    Console& console = session.console;
    console.beep();
    console.printLine("The Directory Has Changed Since It Was Listed:");
    console.printLine(path + (now->empty() ? " Now Stands For No File." : " Now Stands For " + *now + "."));
    console.printLine("");
    console.printLine("Press Any Key To See It Again.");
    console.waitKey();
    return true;
}

}  // namespace qv
