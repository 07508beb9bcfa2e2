// What the subcommands share: the arguments, numbers from the command line, texts in the code
// page, key files, and sources and destinations that may be standard input and output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Qvtool.hpp"
#include "base/RuntimeFailure.hpp"
#include "formats/KeyFile.hpp"
#include "crypt/WarmUpWait.hpp"
#include "formats/NumberReading.hpp"
#include "formats/NumberText.hpp"
#include "platform/codepage/Cp437.hpp"
#include "platform/codepage/Utf8.hpp"
#include "platform/files/StandardOutput.hpp"

namespace qv::tool {

namespace {

constexpr const char* kStandardInput = "standard input";
constexpr const char* kStandardOutput = "standard output";

bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

const OptionRule* findOption(std::span<const OptionRule> options, std::string_view name) {
    for (const OptionRule& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// A shell takes these as they are; any other byte makes the text quoted.
bool needsNoQuotes(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("%+,-./:=@_", c) != nullptr;
}

// A character that acts on a terminal instead of showing: C0, DEL and C1.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void appendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            char text[5];
            std::snprintf(text, sizeof text, "\\%03o", byte);
            out += text;
        }
    }
}

std::string hexCode(char32_t c) {
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// What a refused character is called in a message: its usual name or its code.
std::string characterName(char32_t c) {
    if (c == '\r') return "CR (U+000D)";
    if (c == '\n') return "LF (U+000A)";
    if (c == '\t') return "TAB (U+0009)";
    if (isControl(c)) return "the control character " + hexCode(c);
    return "'" + utf8(c) + "' (" + hexCode(c) + ")";
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

bool readable(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode); }

[[noreturn]] void refuseInput(const std::string& path, mode_t mode) {
    throw ToolFailure(sourceName(path) + ": " + kindOf(mode) + ", not a file, FIFO or character device to read");
}

[[noreturn]] void failInput(const std::string& path, int error) {
    throw ToolFailure(sourceName(path) + ": " + std::strerror(error));
}

}  // namespace

Arguments splitArguments(const std::vector<std::string>& args, std::span<const OptionRule> options, bool negativeNumbers) {
    Arguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || !isOption(a) || (negativeNumbers && a[1] != '-' && a != "-h")) {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") throw HelpAsked{};
        const std::size_t equals = a.find('=');
        const std::string name = a.substr(0, equals);
        const OptionRule* rule = a.rfind("--", 0) == 0 ? findOption(options, name) : nullptr;
        if (rule == nullptr) throw UsageError("unknown option " + quotedName(name));
        if (!rule->takesValue) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            out.options[name] = "";
        } else if (equals != std::string::npos) {
            out.options[name] = a.substr(equals + 1);
        } else {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a text");
            out.options[name] = args[++i];
        }
    }
    return out;
}

// As coreutils quote names in their messages, so that a name can be copied into a shell and
// a hostile one cannot act on the terminal the message is shown on.
std::string quotedName(std::string_view text) { return quotedText(text, false); }
std::string quotedValue(std::string_view text) { return quotedText(text, true); }

std::string quotedText(std::string_view text, bool always) {
    bool plain = !always && !text.empty();
    for (const char c : text) plain = plain && needsNoQuotes(static_cast<unsigned char>(c));
    if (plain) return std::string(text);
    std::string out;
    bool inQuotes = false, inEscapes = false;
    const auto quote = [&] {
        if (inEscapes) out += "'", inEscapes = false;
        if (!inQuotes) out += "'", inQuotes = true;
    };
    const auto escape = [&] {
        if (inQuotes) out += "'", inQuotes = false;
        if (!inEscapes) out += "$'", inEscapes = true;
    };
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = readUtf8(text.substr(at));
        if (c.status != Utf8Char::Complete || isControl(c.codePoint)) {
            escape();
            const std::size_t length = c.status == Utf8Char::Complete ? c.length : 1;
            for (std::size_t k = 0; k < length; ++k) appendEscape(out, static_cast<unsigned char>(text[at + k]));
            at += length;
            continue;
        }
        if (c.codePoint == '\'') {
            if (inQuotes) out += "'", inQuotes = false;
            if (inEscapes) out += "'", inEscapes = false;
            out += "\\'";
        } else {
            quote();
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    if (inQuotes || inEscapes || out.empty()) out += out.empty() ? "''" : "'";
    return out;
}

std::string codePageArgument(std::string_view option, std::string_view text) {
    const std::string name(option);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = readUtf8(text.substr(at));
        if (c.status != Utf8Char::Complete)
            throw UsageError(name + ": not UTF-8 text (the byte " + quotedName(text.substr(at, 1)) + ")");
        if (isControl(c.codePoint))
            throw UsageError(name + " must be one line of text, without " + characterName(c.codePoint));
        const auto byte = unicodeToCp437(c.codePoint);
        if (!byte) throw UsageError(name + ": " + characterName(c.codePoint) + " is not in the code page files hold");
        out.push_back(static_cast<char>(*byte));
        at += c.length;
    }
    return out;
}

std::string shownText(std::string_view codePage, bool toTerminal) {
    std::string out;
    out.reserve(codePage.size());
    for (const char c : codePage) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) out.push_back(c);
        else if (byte >= 0x80 || toTerminal) out += cp437Utf8(byte);
        else out.push_back(c);
    }
    return out;
}

// The program's rules for a typed number (so "1D3", "&HFF" and "1 000" read as they would at
// its prompts), with one exception: an empty argument, which a typed line would read as 0, is
// refused, since on a command line it is far more likely a variable that was never set.
double numberArgument(std::string_view what, const std::string& text) {
    const std::string name(what);
    if (text.find_first_not_of(" \t") == std::string::npos) throw UsageError(name + ": an empty argument is not a number");
    const TypedNumber typed = typedNumberItem(text);
    if (typed.status == ItemStatus::Overflow)
        throw UsageError(name + ": " + quotedValue(text) + " is beyond the range of a number");
    if (typed.status != ItemStatus::Valid) throw UsageError(name + ": " + quotedValue(text) + " is not a number");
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

std::string numberWords(double value) {
    const std::string text = numberText(value);
    return text.front() == ' ' ? text.substr(1) : text;
}

void refuseLongWarmUp(const KeySet& keys, bool allowed) {
    const WarmUpWait wait = warmUpWait(keys);
    if (!isLongWarmUp(wait) || (allowed && !wait.endless)) return;
    const std::string begin = "Begin " + numberWords(keys.Begin) + ": ";
    if (wait.endless)
        throw ToolFailure(begin + "the warm-up before the work would never end (its counter stops at 2^53 steps)");
    throw ToolFailure(begin + "the warm-up before the work would take " + waitWords(wait) + " here (" +
                      numberWords(wait.steps) + " steps); --long-warm-up waits all the same");
}

bool isStandardStream(const std::string& path) { return path == "-"; }

std::string sourceName(const std::string& path) { return isStandardStream(path) ? kStandardInput : quotedName(path); }

Input::~Input() {
    if (fd > STDIN_FILENO) ::close(fd);
}

// A FIFO is opened to wait for its writer, as a script that names one means; anything else
// without blocking, so that opening a device never hangs (reading it waits in readDescriptor).
// The kind is looked at before the open, so that nothing unreadable is opened at all, and
// again on what was opened.
void openInput(Input& input, const std::string& path) {
    input.path = path;
    if (isStandardStream(path)) {
        if (::fstat(STDIN_FILENO, &input.st) != 0) failInput(path, errno);
        input.fd = STDIN_FILENO;
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) failInput(path, errno);
    if (!readable(st.st_mode)) refuseInput(path, st.st_mode);
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (S_ISFIFO(st.st_mode) ? 0 : O_NONBLOCK);
    int fd;
    while ((fd = ::open(path.c_str(), flags)) < 0 && errno == EINTR) {
    }
    if (fd < 0) failInput(path, errno);
    input.fd = fd;
    if (::fstat(fd, &input.st) != 0) failInput(path, errno);
    if (!readable(input.st.st_mode)) refuseInput(path, input.st.st_mode);
    if (::isatty(fd)) throw ToolFailure(sourceName(path) + ": a terminal; give a file or a pipe");
}

std::string readInput(Input& input, std::size_t atMost) {
    try {
        return readDescriptor(input.fd, atMost);
    } catch (const RuntimeFailure& failure) {
        throw ToolFailure(sourceName(input.path) + ": " + reasonOf(failure));
    }
}

KeyFileReading keyFileFrom(Input& input) {
    const std::string bytes = readInput(input, kLargestKeyFile + 1);
    if (bytes.size() > kLargestKeyFile) throw ToolFailure(sourceName(input.path) + ": more than 1 MiB; not a key file");
    return readKeyFile(bytes);
}

std::string failureText(const KeyFileStepFailure& failure) {
    return std::string(keyFileStepName(failure.step)) + ": " + failure.message;
}

KeySet keysFromFile(Input& input) {
    const KeyFileReading reading = keyFileFrom(input);
    if (reading.failures.empty()) return reading.keys;
    // Unlike the dialogue, which goes on with the fields it could not read, a script is told.
    std::string lines;
    for (const KeyFileStepFailure& failure : reading.failures)
        lines += (lines.empty() ? "" : "\n") + sourceName(input.path) + ": " + failureText(failure);
    throw ToolFailure(lines);
}

// Input typed at a terminal would be read until an end-of-file key, and bytes written to one
// are shown: raw encrypted bytes can hold the terminal's control sequences, decrypted ones
// are the secret. A redirection or a pipe is what "-" is for.
void refuseTerminals(const std::string& source, const std::string& destination) {
    if (isStandardStream(source) && ::isatty(STDIN_FILENO))
        throw UsageError("standard input is a terminal; give SOURCE - a file or a pipe");
    if (isStandardStream(destination) && ::isatty(STDOUT_FILENO))
        throw UsageError("standard output is a terminal; send DEST - to a file or a pipe");
}

// Only a regular file can be lost this way: a pipe or a device read and written is not
// replaced. The destination is looked at through its links, as the writer will follow them.
void refuseSameFile(const Input& input, std::string_view role, const std::string& destination) {
    if (!S_ISREG(input.st.st_mode)) return;
    struct stat st {};
    const bool toOutput = isStandardStream(destination);
    if ((toOutput ? ::fstat(STDOUT_FILENO, &st) : ::stat(destination.c_str(), &st)) != 0) return;
    if (st.st_dev != input.st.st_dev || st.st_ino != input.st.st_ino) return;
    throw UsageError("the destination " + (toOutput ? std::string(kStandardOutput) : quotedName(destination)) +
                     " is the same file as " + std::string(role) + " " + sourceName(input.path) +
                     ", which writing it would destroy; nothing written");
}

// Written, but with less of the earlier file's access than it had: the user must know.
void reportAccessNotice(const std::string& path, const OutputFile& file) {
    if (const std::string notice = accessNotice(file); !notice.empty())
        std::fprintf(stderr, "qvtool: %s: %s\n", quotedName(path).c_str(), notice.c_str());
}

ToolFailure destinationFailure(const std::string& path, const RuntimeFailure& failure) {
    return ToolFailure(quotedName(path) + ": " + reasonOf(failure));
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
        reportAccessNotice(path, *file);
    } catch (const RuntimeFailure& failure) {
        throw destinationFailure(path, failure);
    }
    return 0;
}

}  // namespace qv::tool
