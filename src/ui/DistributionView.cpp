// Menu item 4: watches the distribution of one of the generator's outputs grow as a
// histogram on the graphics screen.
#include <memory>

#include "engine/Generator.hpp"
#include "formats/NumberText.hpp"
#include "platform/GraphicsScreen.hpp"
#include "ui/Commands.hpp"
#include "ui/DistributionPlot.hpp"
#include "ui/FailureTrap.hpp"

namespace qv {

namespace {

// The graphics screen in the terminal's place of the text screen, for one section. While it
// is shown the console's text screen is left alone; keys are read from the terminal directly.
class GraphicsMode {
public:
    explicit GraphicsMode(Console& console) : console_(console), terminal_(console.terminal()) {
        console_.flush();
        terminal_.enterGraphics();
    }
    GraphicsMode(const GraphicsMode&) = delete;
    GraphicsMode& operator=(const GraphicsMode&) = delete;
    // A failure that ends the program on its way out still leaves the text screen showing.
    ~GraphicsMode() {
        try {
            leave();
        } catch (...) {
        }
    }

    void show(const GraphicsScreen& screen) { terminal_.showGraphics(screen); }

    // Back to the text mode: the picture is cleared and the whole text screen drawn again.
    void leave() {
        if (left_) return;
        left_ = true;
        terminal_.leaveGraphics();
        console_.repaint();
    }

private:
    Console& console_;
    TerminalDevice& terminal_;
    bool left_ = false;
};

// Steps 7 to 9 for one section: the histogram until a key, the count shown until a key.
void runSection(Session& session, DistributionCounts& counts, int section) {
    Console& console = session.console;
    TerminalDevice& terminal = console.terminal();
    const ColourScheme& colours = session.colours;
    double shown = 0;

    auto screen = std::make_unique<GraphicsScreen>();
    GraphicsMode mode(console);
    SectionPlot plot = startSection(*screen, section, session.keys.BlockSize, colours.graphicsForeground, colours.background);
    mode.show(*screen);

    FramePacer pacer;
    pacer.nextFrame = console.clock().monotonicSeconds() + pacer.interval;
    for (;;) {
        Triplet t;
        // A step that fails fails again on every later one (the state stays as it was): the
        // trap reports it once and the section ends. The report also goes on the graphics
        // screen, where the user is looking.
        if (!attempt(console, session.trap, [&] { t = step(session.generator); })) {
            printGraphics(*screen, kCaughtFailureText);
            break;
        }
        plotHit(plot, counts, *screen, sectionValue(plot, t));
        shown = shown + 1;
        if (!terminal.pollKey().empty()) break;
        if (frameDue(pacer, console.clock())) mode.show(*screen);
    }

    locateGraphics(*screen, 1, 25);
    printLineGraphics(*screen, printedNumber(shown) + " Consecutive Values Shown");
    mode.show(*screen);
    terminal.nextKey();

    mode.leave();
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
