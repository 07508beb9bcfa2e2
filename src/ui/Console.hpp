#pragma once
#include <string>
#include <string_view>

#include "platform/time/Clock.hpp"
#include "platform/files/Drives.hpp"
#include "platform/graphics/GraphicsScreen.hpp"
#include "platform/terminal/Keys.hpp"
#include "platform/terminal/Screen.hpp"
#include "platform/sound/Speaker.hpp"
#include "platform/terminal/TerminalDevice.hpp"

namespace qv {

// The 80 x 25 colour text console: the screen model with its fit rule, line ends and the
// scrolling of rows 1 to 24, the keyboard, beeps and paced tones, the directory listing of the
// drives it is given and the clock's texts, and the graphics screen shown in the text screen's
// place. Rendering is deferred: the screen reaches the terminal when the program waits for a
// key, before a tone, and otherwise at most every 20 ms. The console hands none of its devices
// out: the commands get the drives and the clock from the Session.
class Console {
public:
    // The terminal follows the console's screen (see TerminalDevice::followModel). The clock
    // paces the tones and gives the time texts.
    Console(TerminalDevice& terminal, Speaker& speaker, Clock& clock);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void clearScreen();
    void locate(int row, int column);
    void setColours(int foreground, int background);
    // The colours chosen are for a monochrome display (TerminalDevice::setMonochrome).
    void setMonochrome(bool monochrome);
    void print(std::string_view text);      // under the fit rule, no line end
    void printLine(std::string_view text);  // under the fit rule, then a line end
    void printRaw(std::string_view text);   // character by character, without the fit rule
    void lineEnd();
    // A polling loop may call this every few nanoseconds; reading the clock each time would
    // cost it more than the work it polls between, so the frame time is looked at every 64th
    // call (and only when something waits to be drawn).
    // A paste is no key: here and in waitKey it is dropped with the bell.
    std::string pollKey() {
        if (dirty_ && (++polls_ & 63u) == 0) presentIfDue();
        std::string key = terminal_.pollKey();
        if (isPaste(key)) [[unlikely]] return refusePaste();
        return key;
    }
    std::string waitKey();  // folds a-z to A-Z
    // As waitKey, without folding, and pastes come through (Keys.hpp): the line editor's keys.
    std::string waitKeyRaw();
    void beep();
    void tone(double hertz, double ticks);
    // Writes the listing of the drive's current directory on `drives`. Throws RuntimeFailure
    // when the listing fails (after the path line where it gets that far).
    void listDirectory(Drives& drives, const std::string& drive);
    float secondsSinceMidnight();
    std::string timeText();
    std::string dateText();

    // Draws the screen now (exit paths need it); nothing while the graphics are shown.
    void flush();

    // The graphics screen in the text screen's place. enterGraphics draws the text screen as
    // it stands, then hides it; showGraphics draws one whole frame; leaveGraphics clears the
    // picture and draws the whole text screen again (nothing when the graphics are not shown).
    // Meanwhile text may still be written (the trap's report): it is drawn after leaving.
    // Keys are read as ever (pollKey, waitKey).
    void enterGraphics();
    void showGraphics(const GraphicsScreen& screen);
    void leaveGraphics();

    const Screen& screen() const { return screen_; }
    int row() const { return screen_.cursorRow; }
    int column() const { return screen_.cursorColumn; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    // The text of one row (80 characters, trailing blanks kept).
    std::string rowText(int row) const;
    // True after a character went into column 80: the next character starts a new row, and a
    // line end in this state produces no empty row.
    bool pastEnd() const { return pastEnd_; }
    // How many times rows 1 to 24 have scrolled since the console was made (the line editor
    // follows its line up the screen with it).
    long scrollCount() const { return scrolls_; }

private:
    void put(unsigned char ch);
    void startWrite();
    void newRow();
    void scrollUp();
    void presentIfDue();
    std::string refusePaste();

    TerminalDevice& terminal_;
    Speaker& speaker_;
    Clock& clock_;
    Screen screen_;
    int foreground_ = 7;
    int background_ = 0;
    bool pastEnd_ = false;  // a character went into column 80; the next one starts a new row
    double toneEnds_ = 0;   // monotonic time at which the sounding tone ends
    double lastPresent_ = 0;  // steady-clock seconds of the last present
    bool dirty_ = true;       // the screen changed since the last present
    bool graphics_ = false;   // the graphics screen is shown in the text screen's place
    unsigned polls_ = 0;      // pollKey calls, so a polling loop reads the clock only now and then
    long scrolls_ = 0;
};

// A hint: the text at row 25, column 1, with no line end. It replaces the previous hint in
// full (a write that starts there blanks the row first).
void printHint(Console& console, std::string_view hint);

// A key wait for some keys: repeats waitKey until it returns one of the one-character keys
// in `keys` (letters already folded to upper case) and returns it; every other key is ignored.
std::string waitKeyFor(Console& console, std::string_view keys);

}  // namespace qv
