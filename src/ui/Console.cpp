#include "ui/Console.hpp"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/RuntimeFailure.hpp"

namespace qv {
namespace {

// Frames are drawn at most this often while the program only writes (seconds).
constexpr double kFrameInterval = 0.020;
constexpr double kTicksPerSecond = 18.2;
constexpr int kLastScrollingRow = 24;
constexpr int kStatusRow = 25;

// Rendering is paced by real time, not by the Clock seam: a fake clock that stands still
// must not stop the screen from reaching a real terminal, and tests present on key waits.
// The coarse monotonic clock (a few milliseconds' resolution, well inside a frame) costs a
// fraction of the precise one, and the writes of a busy loop ask it often.
double steadySeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string twoDigits(int v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

}  // namespace

Console::Console(TerminalDevice& terminal, Speaker& speaker, Clock& clock)
    : terminal_(terminal), speaker_(speaker), clock_(clock) {
    terminal_.followModel(&screen_);
}

Console::~Console() { terminal_.followModel(nullptr); }

void Console::clearScreen() {
    // One blank row, then copies of it: the block progress clears the screen for every
    // block, and a cell-by-cell fill of the three-byte cells costs several times more.
    const Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
    auto first = screen_.cells.begin();
    std::fill(first, first + kColumns, blank);
    for (int row = 1; row < kLastScrollingRow; ++row) std::copy(first, first + kColumns, first + row * kColumns);
    screen_.cursorRow = 1;
    screen_.cursorColumn = 1;
    pastEnd_ = false;
    dirty_ = true;
    presentIfDue();
}

void Console::locate(int row, int column) {
    // Out-of-range positions are pulled onto the screen rather than written outside it.
    screen_.cursorRow = std::clamp(row, 1, kRows);
    screen_.cursorColumn = std::clamp(column, 1, kColumns);
    pastEnd_ = false;
    dirty_ = true;
}

void Console::setColours(int foreground, int background) {
    foreground_ = foreground & 15;
    background_ = background & 7;
}

void Console::setMonochrome(bool monochrome) { terminal_.setMonochrome(monochrome); }

void Console::print(std::string_view text) {
    // Fit rule: an item longer than what is left of the row starts on the next row, unless
    // it already starts at column 1 (then it simply wraps). After column 80 nothing is left.
    const int left = pastEnd_ ? 0 : kColumns + 1 - screen_.cursorColumn;
    if (static_cast<int>(text.size()) > left && (pastEnd_ || screen_.cursorColumn != 1)) lineEnd();
    printRaw(text);
}

void Console::printLine(std::string_view text) {
    print(text);
    lineEnd();
}

void Console::printRaw(std::string_view text) {
    startWrite();
    // What fits on the cursor's row goes in without the per-character wrap checks; the rest,
    // if any, character by character.
    if (!pastEnd_ && !text.empty()) {
        const std::size_t room = static_cast<std::size_t>(kColumns + 1 - screen_.cursorColumn);
        const std::size_t n = std::min(room, text.size());
        Cell* cell = &screen_.at(screen_.cursorRow, screen_.cursorColumn);
        const auto fg = static_cast<std::uint8_t>(foreground_), bg = static_cast<std::uint8_t>(background_);
        for (std::size_t i = 0; i < n; ++i) cell[i] = Cell{static_cast<unsigned char>(text[i]), fg, bg};
        if (n == room) {
            screen_.cursorColumn = kColumns;
            pastEnd_ = true;
        } else {
            screen_.cursorColumn += static_cast<int>(n);
        }
        text.remove_prefix(n);
    }
    for (char ch : text) put(static_cast<unsigned char>(ch));
    dirty_ = true;
    presentIfDue();
}

void Console::lineEnd() {
    // A line end right after column 80 only completes the row the wrap already ended.
    pastEnd_ = false;
    newRow();
    dirty_ = true;
}

std::string Console::waitKeyRaw() {
    flush();
    return terminal_.nextKey();
}

// Pasted text chooses no menu item, answers no question and presses no key: only a line
// being edited takes it. The bell says it did nothing.
std::string Console::refusePaste() {
    beep();
    return std::string();
}

std::string Console::waitKey() {
    std::string key = waitKeyRaw();
    while (isPaste(key)) {
        refusePaste();
        key = waitKeyRaw();
    }
    for (char& ch : key)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return key;
}

void Console::beep() {
    // The text that goes with the warning (such as "No Files Found") is shown with it.
    if (dirty_) flush();
    terminal_.bell();
}

void Console::tone(double hertz, double ticks) {
    // The text that a tone marks is shown before the program waits for the previous tone.
    if (dirty_) flush();
    double now = clock_.monotonicSeconds();
    if (now < toneEnds_) {
        clock_.sleepUntil(toneEnds_);
        now = std::max(clock_.monotonicSeconds(), toneEnds_);
    }
    const double seconds = std::max(ticks, 0.0) / kTicksPerSecond;
    speaker_.play(hertz, seconds);
    toneEnds_ = now + seconds;
}

// The drives come with each call rather than living in the console: the console is screen,
// keyboard and tones, and the commands hold the drives (in the Session) for everything else
// they do with files; a listing is only the console's way of writing what they hold.
void Console::listDirectory(Drives& drives, const std::string& drive) {
    const std::string path = drives.currentDirectory(drive);
    printLine(drive + "\\" + path);
    const std::vector<DirEntry> entries = drives.listDirectory(drive);
    if (entries.empty()) throw RuntimeFailure("File not found");
    int inRow = 0;
    for (const DirEntry& e : entries) {
        std::string field = padded(e.name, 8);
        field += padded(e.extension.empty() ? std::string() : "." + e.extension, 4);
        field += e.directory ? "<DIR> " : "      ";
        print(field);
        if (++inRow == 4) {
            lineEnd();
            inRow = 0;
        }
    }
    lineEnd();
    printLine(" " + std::to_string(drives.freeBytes(drive)) + " Bytes free");
}

float Console::secondsSinceMidnight() { return qv::secondsSinceMidnight(clock_.timeOfDay()); }

std::string Console::timeText() {
    const TimeOfDay t = clock_.timeOfDay();
    int total = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
    // The last half second before midnight rounds to the next day's 00:00:00 rather than
    // to an hour of 24 that no clock shows.
    total %= 24 * 3600;
    return twoDigits(total / 3600) + ":" + twoDigits(total / 60 % 60) + ":" + twoDigits(total % 60);
}

std::string Console::dateText() {
    const CalendarDate d = clock_.date();
    char year[16];
    std::snprintf(year, sizeof year, "%04d", d.year);
    return twoDigits(d.month) + "-" + twoDigits(d.day) + "-" + year;
}

void Console::flush() {
    // Over the picture the text would be drawn on top of it; leaving the graphics draws it.
    if (graphics_) return;
    terminal_.present(screen_);
    dirty_ = false;
    lastPresent_ = steadySeconds();
}

void Console::enterGraphics() {
    if (graphics_) return;
    flush();
    graphics_ = true;
    terminal_.enterGraphics();
}

void Console::showGraphics(const GraphicsScreen& screen) { terminal_.showGraphics(screen); }

void Console::leaveGraphics() {
    if (!graphics_) return;
    graphics_ = false;
    // The terminal has cleared the picture and forgotten the text screen: all of it is drawn.
    terminal_.leaveGraphics();
    terminal_.invalidate();
    flush();
}

std::string Console::rowText(int row) const {
    std::string text(kColumns, ' ');
    for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(screen_.at(row, c).ch);
    return text;
}

void Console::put(unsigned char ch) {
    if (pastEnd_) {
        pastEnd_ = false;
        newRow();
    }
    screen_.at(screen_.cursorRow, screen_.cursorColumn) =
        Cell{ch, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
    if (screen_.cursorColumn == kColumns)
        pastEnd_ = true;
    else
        ++screen_.cursorColumn;
}

void Console::startWrite() {
    // Each hint on the status row replaces the previous one in full.
    if (screen_.cursorRow == kStatusRow && screen_.cursorColumn == 1 && !pastEnd_) {
        const Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
        std::fill(screen_.cells.begin() + (kStatusRow - 1) * kColumns, screen_.cells.end(), blank);
    }
}

void Console::newRow() {
    screen_.cursorColumn = 1;
    if (screen_.cursorRow >= kLastScrollingRow) {
        scrollUp();
        screen_.cursorRow = kLastScrollingRow;
    } else {
        ++screen_.cursorRow;
    }
}

void Console::scrollUp() {
    auto first = screen_.cells.begin();
    std::copy(first + kColumns, first + kLastScrollingRow * kColumns, first);
    const Cell blank{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
    std::fill(first + (kLastScrollingRow - 1) * kColumns, first + kLastScrollingRow * kColumns, blank);
    ++scrolls_;
}

void Console::presentIfDue() {
    if (!dirty_ || graphics_) return;
    if (steadySeconds() - lastPresent_ >= kFrameInterval) flush();
}

void printHint(Console& console, std::string_view hint) {
    console.locate(kStatusRow, 1);
    console.print(hint);
}

std::string waitKeyFor(Console& console, std::string_view keys) {
    for (;;) {
        const std::string key = console.waitKey();
        if (key.size() == 1 && key[0] != '\0' && keys.find(key[0]) != std::string_view::npos) return key;
    }
}

}  // namespace qv
