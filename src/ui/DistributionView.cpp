// Menu item 4: watches the distribution of one of the generator's outputs grow as a
// histogram on the graphics screen.
#include <memory>

#include "engine/Generator.hpp"
#include "formats/NumberText.hpp"
#include "platform/graphics/GraphicsScreen.hpp"
#include "ui/Commands.hpp"
#include "ui/DistributionPlot.hpp"
#include "ui/FailureTrap.hpp"

namespace qv {

namespace {

// The graphics screen in the text screen's place for one section, left again however the
// section ends: a failure that ends the program on its way out still leaves the text screen
// showing.
class GraphicsMode {
public:
    explicit GraphicsMode(Console& console) : console_(console) { console_.enterGraphics(); }
    GraphicsMode(const GraphicsMode&) = delete;
    GraphicsMode& operator=(const GraphicsMode&) = delete;
    ~GraphicsMode() {
        try {
            console_.leaveGraphics();
        } catch (...) {
        }
    }

private:
    Console& console_;
};

// Steps 7 to 9 for one section: the histogram until a key, the count shown until a key.
void runSection(Session& session, DistributionCounts& counts, int section) {
    Console& console = session.console;
    const ColourScheme& colours = session.colours;
    double shown = 0;

    auto screen = std::make_unique<GraphicsScreen>();
    GraphicsMode mode(console);
    SectionPlot plot = startSection(*screen, section, session.keys.BlockSize, colours.graphicsForeground, colours.background);
    console.showGraphics(*screen);

    FramePacer pacer;
    pacer.nextFrame = session.clock.monotonicSeconds() + pacer.interval;
    // A step that fails fails again on every later one (the state stays as it was): the trap
    // reports it once and the section ends.
    auto stepped = [&](Triplet& t) { return attempt(console, session.trap, [&] { t = step(session.generator); }); };
    auto draw = [&](const Triplet& t) {
        plotHit(plot, counts, *screen, sectionValue(plot, t));
        shown = shown + 1;
    };
    // Each step's hit is drawn once the next step is under way: the hit stores at an address
    // that depends on the step's outputs, and a store whose address is not known yet holds up
    // the loads of the step behind it (a third more time a step). Nothing shows the order: the
    // key, every frame and a failure still meet all the hits of the steps before them.
    Triplet made;
    bool failed = !stepped(made);
    while (!failed) {
        if (!console.pollKey().empty()) {
            draw(made);
            break;
        }
        if (frameDue(pacer, session.clock)) {
            draw(made);
            console.showGraphics(*screen);
            failed = !stepped(made);
            continue;
        }
        Triplet next;
        failed = !stepped(next);
        draw(made);
        made = next;
    }
    // The report also goes on the graphics screen, where the user is looking.
    if (failed) printGraphics(*screen, kCaughtFailureText);

    locateGraphics(*screen, 1, 25);
    printLineGraphics(*screen, printedNumber(shown) + " Consecutive Values Shown");
    console.showGraphics(*screen);
    console.waitKey();

    console.leaveGraphics();
    console.setColours(colours.textForeground, colours.background);
}

}  // namespace

void runDistributionView(Session& session) {
    Console& console = session.console;
    console.clearScreen();
    console.locate(5, 5);
    console.printLine("Do You Have An Ega Or Vga System [ Y / N ] ?");
    if (waitKeyFor(console, "YN") == "N") {
        console.tone(200, 5);
        console.printLine("");
        console.printLine("    Sorry, But You Will Not Be Able To View A Distribution. ");
        console.printLine("    Suggest That You Examine A File Output. ");
        console.printLine("");
        console.printLine("    {Press Any Key To Return}");
        console.waitKey();
        return;
    }
    console.clearScreen();
    DistributionCounts counts = makeDistributionCounts(session.keys.BlockSize);

    for (;;) {
        console.clearScreen();
        console.printLine("");
        console.printLine("    Select Section To View");
        console.printLine("");
        console.printLine("         Section              1");
        console.printLine("         Section              2");
        console.printLine("         Section              3");
        console.printLine("");
        console.printLine("     {Press 0 To Return}");
        const std::string choice = waitKeyFor(console, "0123");
        if (choice == "0") {
            console.clearScreen();
            return;
        }
        console.tone(1000, 0.25);
        console.printLine("");
        console.printLine("");
        console.printLine("    Press Any Key To Begin, And Any Key To End");
        console.waitKey();
        runSection(session, counts, choice[0] - '0');
    }
}

}  // namespace qv
