// qvtool keyfile and keys: a key file written as key entry saves one, and a key file shown as
// key entry reviews one it has loaded.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Command.hpp"
#include "Commands.hpp"
#include "Inputs.hpp"
#include "KeyFiles.hpp"
#include "NumberArguments.hpp"
#include "Outputs.hpp"
#include "Quoting.hpp"
#include "crypt/InputRules.hpp"
#include "formats/KeyFile.hpp"
#include "formats/KeyReview.hpp"
#include "formats/NumberText.hpp"

namespace qv::tool {

namespace {

struct KeyFileRequest {
    std::string out;
    KeySet keys;
    std::string comment;
    bool force = false;
    bool inexact = false;
};

// The flag as key entry takes it: one key press, folded to upper case.
std::string printableFlag(const std::string& text) {
    if (text == "Y" || text == "y") return "Y";
    if (text == "N" || text == "n") return "N";
    throw UsageError("the last argument is Y or N (printable output or not), not " + quotedValue(text));
}

KeyFileRequest keyFileRequest(const Arguments& given) {
    const std::vector<std::string>& positional = given.positional;
    KeyFileRequest request;
    request.force = given.has("--force");
    request.inexact = given.has("--inexact");
    request.out = positional[0];
    // A key file is a secret of mode 0600; standard output would show it or hand it on.
    if (isStandardStream(request.out)) throw UsageError("OUT must name a file; a key file is not written to standard output");
    request.keys = keyArguments(positional, 1);
    request.keys.Printable = printableFlag(positional[11]);
    // The comment is the file's first line: a line end in it would shift every key after it.
    request.comment = codePageArgument("--comment", given.value("--comment"));
    // Key entry takes no Block Size it cannot use; neither does the tool write one.
    if (!blockSizeFits(request.keys))
        throw UsageError("BLOCKSIZE: " + quotedValue(positional[10]) + " " + blockSizeRefusal());
    // A value the file cannot give back at all would make the key file fail to load.
    const std::vector<std::string> lost = keysLostBySaving(request.keys);
    if (!lost.empty())
        throw UsageError("a key file cannot hold these keys, so near the largest number that 15 digits round past it: " +
                         joinedKeyNames(lost) + "; the file would fail to load");
    const std::vector<std::string> changed = keysChangedBySaving(request.keys);
    if (!changed.empty() && !request.inexact)
        throw UsageError("a key file keeps 15 significant digits, and these keys have more: " + joinedKeyNames(changed) +
                         "; a file encrypted with them would not decrypt with the key file (--inexact writes the "
                         "rounded keys all the same)");
    return request;
}

int keyfile(const Arguments& given) {
    const KeyFileRequest request = keyFileRequest(given);
    // Said here with the way round it; the writer itself replaces nothing that has come to
    // stand there since.
    struct stat st {};
    if (!request.force && ::lstat(request.out.c_str(), &st) == 0)
        throw ToolFailure(quotedName(request.out) + ": exists already; --force replaces it");
    return writeDestination(request.out, writeKeyFile(request.keys, request.comment), /*secret=*/true,
                            request.force ? IfExists::Replace : IfExists::Refuse);
}

// The comment, then the rows of the review screen as it shows them (the printed number form's
// trailing blank is not seen), one a line. The failures of reading follow on standard error,
// each naming what could not be read; the fields they concern keep the values of a fresh key
// set, as on a first load in the program. A file of which no key could be read (an empty
// one) shows nothing: a table of fresh values would pass for keys read.
int keys(const Arguments& given) {
    Input keyFile;
    openInput(keyFile, given.positional[0]);
    const KeyFileReading contents = keyFileFrom(keyFile);
    const auto keyFailures = std::count_if(contents.failures.begin(), contents.failures.end(),
                                           [](const KeyFileStepFailure& f) { return f.step > 0; });
    if (keyFailures < kKeyFileReadSteps - 1) {
        const bool toTerminal = ::isatty(STDOUT_FILENO) == 1;
        std::string text = shownText(contents.comment, toTerminal) + "\n";
        for (std::size_t i = 0; i < kKeyFields.size(); ++i)
            text += std::string(kKeyReviewLabels[i]) + numberText(contents.keys.*kKeyFields[i].field) + "\n";
        text += std::string(kPrintableReviewLabel) + shownText(contents.keys.Printable, toTerminal) + "\n";
        writeToStandardOutput(text);
    }
    for (const KeyFileStepFailure& failure : contents.failures)
        std::fprintf(stderr, "qvtool: %s: %s\n", sourceName(keyFile.path).c_str(), failureText(failure).c_str());
    return contents.failures.empty() ? 0 : 1;
}

constexpr OptionRule kKeyFileOptions[] = {{"--comment", "TEXT"}, {"--force"}, {"--inexact"}};

}  // namespace

// Options start with "--": a single "-" starts a negative key.
const Command kKeyfileCommand{"keyfile", {"OUT M O R B D X Y Z BEGIN BLOCKSIZE Y|N", ""}, kKeyFileOptions,
                              "expected OUT, the ten keys and Y or N", true, keyfile};
const Command kKeysCommand{"keys", {"KEYFILE", ""}, {}, "expected KEYFILE", false, keys};

}  // namespace qv::tool
