#pragma once
#include <string>

#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/terminal/Screen.hpp"

namespace qv {

// The seam to the text terminal: shows screens, rings the bell, delivers keys.
// Keys are texts: one character, or the character with code 0 and the PC scan code. Ctrl+C
// is never delivered as a key: wherever the program is, even in a loop that reads no keys, it
// ends the run with "*Break*" (see followModel), and no caller sees it.
class TerminalDevice {
public:
    virtual ~TerminalDevice() = default;
    // Draws what differs between the last screen shown and this one (one write).
    virtual void present(const Screen& screen) = 0;
    // Forgets what is shown, so the next present draws every cell (after graphics).
    virtual void invalidate() = 0;
    virtual void bell() = 0;
    // The next key typed, or "" when none is waiting. Must cost almost nothing.
    virtual std::string pollKey() = 0;
    // Blocks until a key is typed and returns it.
    virtual std::string nextKey() = 0;

    // The graphics screen, shown in place of the text screen. enterGraphics hides the text
    // screen; showGraphics draws a whole frame of the graphics screen over the 80 x 25 cells
    // (a resize while the graphics are shown draws the last frame again); leaveGraphics
    // clears the picture and puts back every mode the graphics changed. After it the
    // terminal has forgotten the text screen: the next present draws it whole.
    virtual void enterGraphics() = 0;
    virtual void showGraphics(const GraphicsScreen& screen) = 0;
    virtual void leaveGraphics() = 0;

    // The screen the program writes to, ahead of what it has presented (nullptr: none). When
    // the run is broken off (Ctrl+C, a termination signal) the terminal shows it as it stands
    // before the last words, once the thread that registered it has stopped at its next key
    // poll or wait. It must stay valid until it is replaced or the terminal is closed.
    virtual void followModel(const Screen* model) { (void)model; }

    // The program's colours are those of a monochrome display (its text colour 1 on 0): shown
    // as that display showed them, the colour numbers unchanged.
    virtual void setMonochrome(bool monochrome) { (void)monochrome; }
};

}  // namespace qv
