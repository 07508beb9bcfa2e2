// Menu item 5: the generator's raw number stream written to a report file, paginated for
// printing or continuous, with the progress shown on row 12.
#include <cmath>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "engine/Generator.hpp"
#include "formats/NumberStreamReport.hpp"
#include "formats/NumberText.hpp"
#include "platform/files/Drives.hpp"
#include "ui/Commands.hpp"
#include "ui/PromptedInput.hpp"
#include "ui/WarmUpSign.hpp"

namespace qv {
namespace {

// Hands the report to the output file in chunks, so a count of millions of lines never sits
// in memory whole. A stream swallows what its buffer throws, so the buffer keeps the failure
// and rethrow() hands it on to the failure trap after each piece of the report.
class ReportSink : public std::streambuf {
public:
    explicit ReportSink(OutputFile& file) : file_(file), buffer_(1 << 16) { reset(); }

    // Writes what is buffered to the file; throws the file's RuntimeFailure.
    void drain() {
        rethrow();
        const auto used = static_cast<std::size_t>(pptr() - pbase());
        if (used > 0) file_.write(std::string_view(pbase(), used));
        reset();
    }

    void rethrow() const {
        if (!failure_.empty()) throw RuntimeFailure(failure_);
    }

protected:
    int_type overflow(int_type ch) override {
        try {
            drain();
        } catch (const RuntimeFailure& failure) {
            failure_ = failure.what();
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

private:
    void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    OutputFile& file_;
    std::vector<char> buffer_;
    std::string failure_;
};

struct Report {
    ReportSink& sink;
    std::ostream& out;
};

// One generator step and its number line: the live state values over the modulus.
void writeStepLine(Session& session, const Report& report) {
    step(session.generator);
    const GeneratorState& g = session.generator;
    writeNumberLine(report.out, g.X / g.M, g.Y / g.M, g.Z / g.M);
    report.sink.rethrow();
}

void writePaginated(Session& session, const Report& report, double P) {
    Console& console = session.console;
    console.clearScreen();
    console.locate(12, 15);
    console.printLine("Page Number ");
    console.locate(12, 30);
    // The time is read before the date, each when its line is written.
    const std::string time = console.timeText();
    const std::string date = console.dateText();
    writePaginatedTitle(report.out, P, time, date);
    writePageHeading(report.out, 1);
    report.sink.rethrow();
    console.tone(1000, 0.05);
    console.print(" 1");
    for (int line = 0; line < 58; ++line) writeStepLine(session, report);
    endPage(report.out);
    for (double p = 2; p <= P; ++p) {
        console.locate(12, 30);
        writePageHeading(report.out, p);
        report.sink.rethrow();
        console.tone(1000, 0.05);
        console.print(printedNumber(p));
        for (int line = 0; line < 60; ++line) writeStepLine(session, report);
        endPage(report.out);
    }
    report.sink.rethrow();
}

void writeContinuous(Session& session, const Report& report, double N) {
    Console& console = session.console;
    console.clearScreen();
    console.locate(12, 10);
    console.printLine(" Numbers To Go = ");
    const std::string time = console.timeText();
    const std::string date = console.dateText();
    writeContinuousTitle(report.out, N, time, date);
    report.sink.rethrow();
    for (double i = 1; i <= N; ++i) {
        writeStepLine(session, report);
        if (std::fmod(i, 100) == 0) {
            console.locate(12, 30);
            console.print(printedNumber(N - i));
            console.tone(1000, 0.05);
        }
    }
}

}  // namespace

void runStreamOutputCommand(Session& session) {
    Console& console = session.console;

    console.clearScreen();
    console.locate(5, 1);
    console.printLine("     On What Drive Do You Wish To Store The Output?");
    const std::string drive = waitKeyFor(console, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") + ":";

    std::string fileName;
    do {
        showListing(session, drive);
        console.printLine("");
        console.printLine("   {Above Is For Your Information Only}");
        console.printLine("");
        fileName = drive + inputText(console, "   What Is The File Name You Wish To Use [name.Ext]  ");
    } while (listingChanged(session, fileName));

    console.printLine("");
    console.printLine("   Do You Wish The File To Be Paginated For Printing [ Y / N ] ?");
    const bool paginated = waitKeyFor(console, "YN") == "Y";
    if (paginated) {
        console.printLine("");
        console.printLine("   The Output Will Consist Of The Raw Number Streams X, Y, And Z.");
        console.printLine("   They Will Be Printed To A File In Full Pages Of 60 Triplets,");
        console.printLine("   Except For The First Page Which Will Contain 58.");
        console.printLine("   {Request 500 - Get 478, Request 520 - Get 538  (60*((N+31)\\60)-2)}");
    }
    console.printLine("");
    console.printLine("   How Many Number Groups Would You Like To Be Able To Examine ");
    console.printLine("");
    const double N = inputNumber(console, std::string(23, ' '));
    console.tone(1000, 0.25);
    const double P = reportPageCount(N);

    // Each step runs once through the trap; the first failure ends the command, since every
    // later write to a file that failed would only fail again.
    std::unique_ptr<OutputFile> file;
    const bool written =
        attempt(console, session.trap, [&] { file = session.drives.createFile(fileName, false); }) &&
        // A second warm-up after the menu's, on purpose: the reports always began there.
        attempt(console, session.trap,
                [&] { warmUpShowingWork(console, session.generator, warmUpWait(session.keys, session.clock)); }) &&
        attempt(console, session.trap, [&] {
            ReportSink sink(*file);
            std::ostream out(&sink);
            const Report report{sink, out};
            if (paginated) {
                writePaginated(session, report, P);
            } else {
                writeContinuous(session, report, N);
            }
            sink.drain();
            file->commit();
        });
    if (!written) {
        reportUnwritten(console, session.trap);
    } else if (printAccessNotice(console, *file)) {
        printHint(console, "{Press Any Key To Return}");
        console.waitKey();
    }
}

}  // namespace qv
