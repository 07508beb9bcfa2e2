#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/BlockTransform.hpp"
#include "platform/files/Drives.hpp"
#include "ui/Console.hpp"
#include "ui/FailureTrap.hpp"
#include "ui/Session.hpp"

namespace qv {

// What one stage of a block transform shows and sounds. A row number of 0 means none.
struct ProgressRow {
    Stage stage;
    std::array<int, 2> blankRows;  // rows blanked (72 blanks at column 5) before anything else
    int textRow;                   // the text goes to this row at column 5
    std::string_view text;
    bool withBlockNumber;          // the block number in the printed number form follows the text
    bool lineEnd;                  // the text ends with a line end
    double hertz;                  // a tone of 0.25 ticks; 0 for none
    bool toneFirst;                // the tone sounds before the text, not after it
};
using ProgressTable = std::array<ProgressRow, 7>;

// The block progress of encryption and of decryption, one row per stage in the order the
// transform reports them.
extern const ProgressTable kEncryptProgress;
extern const ProgressTable kDecryptProgress;

// The file name step: the listing step (showListing), "{Above Is For Your Information Only}"
// between empty lines, and the file name asked with the prompt, all again while the name
// stands for another entry than the listing showed (listingChanged); returns the drive
// followed by the name.
std::string askFileName(Session& session, const std::string& drive, std::string_view prompt);

// Shows one stage: blanks its rows, prints its text and sounds its tone in the row's order.
void showStage(Console& console, const ProgressTable& table, Stage stage, long blockNumber);

// Whole seconds from start to end (both from secondsSinceMidnight); a run across midnight
// counts the day's wrap, so the result is never negative for runs shorter than a day.
long elapsedSeconds(float start, float end);

// The elapsed time screen, then a key wait: "That Only Took  m  Min. And  s  Seconds", and
// below it what the written file could not keep, on a reason line, where there is any.
void showElapsed(Console& console, long seconds, const OutputFile* written = nullptr);

// The door of both commands: when the key set's Block Size cannot drive the transforms
// (blockSizeFits), says so, waits for a key and returns true.
bool blockSizeRefused(Console& console, const KeySet& keys);

// The files an encryption or a decryption works on: drive and name each, the pad answer
// (encryption only) and the source's bytes once read.
struct Choice {
    std::string source;
    bool pad = false;
    std::string destination;
    std::string bytes;
};

// Below the last question: the reason the choice cannot go ahead (one or two lines), then a
// key wait, so that the dialogue can start again.
void refuseChoice(Console& console, std::string_view first, std::string_view second = {});

// Reads the chosen source into choice.bytes, at most atMost bytes, through the trap. Refuses
// (beep or trap report, the reason, a key wait) a destination that is the source, a source
// that was not found and one that could not be read; returns false then, and the dialogue
// starts again.
bool readChosenSource(Session& session, Choice& choice, std::size_t atMost);

// Creates the chosen destination through the trap. Returns nullptr when that failed, after
// the trap's report and reportUnwritten.
std::unique_ptr<OutputFile> createDestination(Session& session, const std::string& path);

// The end of both commands: `work` writes and commits `file` through the trap. When it
// fails, the file is dropped uncommitted and reportUnwritten says so; otherwise the time
// since `start` (a secondsSinceMidnight reading) is shown.
template <class Work>
void writeThenShowElapsed(Session& session, std::unique_ptr<OutputFile>& file, float start, Work&& work) {
    if (!attempt(session.console, session.trap, std::forward<Work>(work))) {
        file.reset();
        reportUnwritten(session.console, session.trap);
        return;
    }
    const float end = session.console.secondsSinceMidnight();
    showElapsed(session.console, elapsedSeconds(start, end), file.get());
}

}  // namespace qv
