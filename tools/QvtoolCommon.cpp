// What the subcommands share: numbers from the command line, key files, and sources and
// destinations that may be standard input and output.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "Qvtool.hpp"
#include "engine/RuntimeFailure.hpp"
#include "formats/KeyFile.hpp"
#include "formats/NumberReading.hpp"
#include "platform/files/StandardOutput.hpp"

namespace qv::tool {

namespace {

constexpr const char* kStandardInput = "standard input";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string readFileAt(const std::string& path, std::size_t atMost) {
    try {
        return readRegularFile(path, atMost);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(path + ": " + reasonOf(failure));
    }
}

}  // namespace

// The program's rules for a typed number (so "1D3", "&HFF" and "1 000" read as they would at
// its prompts), with one exception: an empty argument, which a typed line would read as 0, is
// refused, since on a command line it is far more likely a variable that was never set.
double numberArgument(std::string_view what, const std::string& text) {
    const std::string name(what);
    if (text.find_first_not_of(" \t") == std::string::npos) throw UsageError(name + ": an empty argument is not a number");
    const TypedNumber typed = typedNumberItem(text);
    if (typed.status == ItemStatus::Overflow)
        throw UsageError(name + ": " + quoted(text) + " is beyond the range of a number");
    if (typed.status != ItemStatus::Valid) throw UsageError(name + ": " + quoted(text) + " is not a number");
    return typed.value;
}

KeySet keyArguments(const std::vector<std::string>& args, std::size_t from) {
    // In kKeyFields' order, as the usage names them.
    static constexpr std::array<const char*, kKeyFields.size()> kNames{"M", "O", "R", "B", "D",
                                                                      "X", "Y", "Z", "BEGIN", "BLOCKSIZE"};
    KeySet keys;
    for (std::size_t i = 0; i < kKeyFields.size(); ++i)
        keys.*kKeyFields[i].field = numberArgument(kNames[i], args.at(from++));
    return keys;
}

KeyFileReading keyFileAt(const std::string& path) { return readKeyFile(readFileAt(path, static_cast<std::size_t>(-1))); }

std::string failureText(const KeyFileStepFailure& failure) {
    return std::string(keyFileStepName(failure.step)) + ": " + failure.message;
}

KeySet keysFromFile(const std::string& path) {
    const KeyFileReading reading = keyFileAt(path);
    if (reading.failures.empty()) return reading.keys;
    // Unlike the dialogue, which goes on with the fields it could not read, a script is told.
    std::string lines;
    for (const KeyFileStepFailure& failure : reading.failures)
        lines += (lines.empty() ? "" : "\n") + path + ": " + failureText(failure);
    throw ToolFailure(lines);
}

bool isStandardStream(const std::string& path) { return path == "-"; }

std::string sourceName(const std::string& path) { return isStandardStream(path) ? kStandardInput : path; }

// Input typed at a terminal would be read until an end-of-file key, and bytes written to one
// are shown: raw encrypted bytes can hold the terminal's control sequences, decrypted ones
// are the secret. A redirection or a pipe is what "-" is for.
void refuseTerminals(const std::string& source, const std::string& destination) {
    if (isStandardStream(source) && ::isatty(STDIN_FILENO))
        throw UsageError("standard input is a terminal; give SOURCE - a file or a pipe");
    if (isStandardStream(destination) && ::isatty(STDOUT_FILENO))
        throw UsageError("standard output is a terminal; send DEST - to a file or a pipe");
}

std::string readSource(const std::string& path, std::size_t atMost) {
    if (!isStandardStream(path)) return readFileAt(path, atMost);
    try {
        return readDescriptor(STDIN_FILENO, atMost);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(sourceName(path) + ": " + reasonOf(failure));
    }
}

// The bytes go through a temporary file beside the destination, which replaces it only when
// it is complete and on the disk; on any failure the destination keeps what it held. Standard
// output gets them only now that all the work has succeeded, so a failure writes nothing there.
int writeDestination(const std::string& path, const std::string& bytes, bool secret, IfExists ifExists) {
    if (isStandardStream(path)) return writeStandardOutput("qvtool", bytes);
    try {
        const auto file = createSafeFile(path, secret, ifExists);
        file->write(bytes);
        file->commit();
        // Written, but with less of the earlier file's access than it had: the user must know.
        if (const std::string notice = accessNotice(*file); !notice.empty())
            std::fprintf(stderr, "qvtool: %s: %s\n", path.c_str(), notice.c_str());
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(path + ": " + reasonOf(failure));
    }
    return 0;
}

}  // namespace qv::tool
