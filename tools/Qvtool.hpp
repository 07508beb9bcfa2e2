#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "platform/files/SafeFile.hpp"

namespace qv::tool {

// Each subcommand takes the arguments after its name and returns the exit status: 0 success,
// 1 a failure. It throws ToolFailure for a failure (status 1), UsageError for wrong usage
// (status 2) and HelpAsked for a help option; main reports the first two on standard error
// and prints the subcommand's usage for the third.
int streamCommand(const std::vector<std::string>& args);
int encryptCommand(const std::vector<std::string>& args);
int decryptCommand(const std::vector<std::string>& args);
int keyfileCommand(const std::vector<std::string>& args);
int keysCommand(const std::vector<std::string>& args);

// A failure; each line of what() is one message.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Wrong usage of a subcommand: what() says what is wrong, the subcommand's usage follows it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// --help or -h among the options.
struct HelpAsked {};

// The options a subcommand takes, by name with its dashes ("--message"); takesValue for one
// given as "--name VALUE" or "--name=VALUE".
struct OptionRule {
    std::string_view name;
    bool takesValue = false;
};
// The arguments split: the positional ones in order, and the options given (the value of one
// that takes a value, "" for a flag; the last of a repeated option counts).
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;
    bool has(std::string_view name) const { return options.find(name) != options.end(); }
    std::string value(std::string_view name) const {
        const auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};
// Options anywhere among the arguments until "--", after which every argument is positional;
// "-" alone is positional. With negativeNumbers, an argument of one dash and more (a negative
// key) is positional too; otherwise it is an unknown option, as is any "--name" not in
// options. Throws HelpAsked for --help or -h, UsageError for an unknown option or a value
// that is missing or given to a flag.
Arguments splitArguments(const std::vector<std::string>& args, std::span<const OptionRule> options,
                         bool negativeNumbers = false);

// A text as messages show it: as it is when it holds only characters that need no quoting
// in a shell, else in single quotes, with control characters, DEL and bytes that are not
// UTF-8 as $'\ooo' escapes, so that no message carries a terminal's control sequence.
std::string quotedName(std::string_view text);
// The same quoting, always in quotes: for a value given, where the quotes show where it ends.
std::string quotedValue(std::string_view text);
std::string quotedText(std::string_view text, bool always);

// A text of the user's (a comment, a message line) in the code page that files hold: each
// character of the UTF-8 argument as its code-page byte. UsageError naming the option and
// the character when the argument is not UTF-8, holds a control character (CR and LF among
// them: the text is one line of a file) or a character the code page lacks.
std::string codePageArgument(std::string_view option, std::string_view text);
// Text read from a file (code-page bytes) for standard output: printable bytes in UTF-8.
// Control bytes are shown as the program shows them (their code-page glyphs) on a
// terminal, where they would otherwise act on it, and written as stored elsewhere.
std::string shownText(std::string_view codePage, bool toTerminal);

// A number on the command line, read as a number typed at one of the program's prompts;
// what names it in the error (a key's name) when it is not one.
double numberArgument(std::string_view what, const std::string& text);
// The key set's ten numbers from args[from] on, named as the usage names them (M .. Z,
// BEGIN, BLOCKSIZE); Printable is left empty. Requires ten arguments there.
KeySet keyArguments(const std::vector<std::string>& args, std::size_t from);

// Refuses (ToolFailure, naming Begin and the wait) a key set whose warm-up would take longer
// than about a minute at this machine's step rate, unless allowed (--long-warm-up); one that
// never ends is refused always.
void refuseLongWarmUp(const KeySet& keys, bool allowed);
inline constexpr OptionRule kLongWarmUpOption{"--long-warm-up", false};
// A number in the program's number text, without the sign position of one not negative.
std::string numberWords(double value);

// "-" stands for standard input as a source and for standard output as a destination.
bool isStandardStream(const std::string& path);
// The source as messages name it: its path (quoted where needed), or "standard input".
std::string sourceName(const std::string& path);

// A file opened for reading: a regular file, a FIFO (waited on until a writer comes), a
// character device, or standard input for "-". A directory, socket, block device or
// terminal is refused. The descriptor is closed with the record (standard input is not).
struct Input {
    std::string path;
    int fd = -1;
    struct stat st {};
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();
};
// ToolFailure naming the file and the reason.
void openInput(Input& input, const std::string& path);
// What is left of the input, at most atMost bytes; ToolFailure naming the file and the reason.
std::string readInput(Input& input, std::size_t atMost);
// At most this much of a key file is read: a key file is a dozen short lines.
constexpr std::size_t kLargestKeyFile = 1 << 20;

// The key file read as key entry reads it (readKeyFile), at most kLargestKeyFile bytes of it.
// Throws ToolFailure when the file cannot be read at all.
KeyFileReading keyFileFrom(Input& input);
// A failed step as messages give it: "NAME: message".
std::string failureText(const KeyFileStepFailure& failure);
// The key set of a key file that reads without a failure; ToolFailure naming each failure
// otherwise.
KeySet keysFromFile(Input& input);

// Refuses (UsageError) "-" as the source when standard input is a terminal, and as the
// destination when standard output is one: the bytes are binary or secret.
void refuseTerminals(const std::string& source, const std::string& destination);
// Refuses (UsageError, naming both) a destination that is the same regular file as an input
// (by device and inode: through any link, and "-" as standard output): writing it would
// destroy what is being read. Nothing has been written when it throws.
void refuseSameFile(const Input& input, std::string_view role, const std::string& destination);

// Writes the bytes to the destination through the safe writer, or to standard output for
// "-" in one go; returns the exit status. ToolFailure naming the file and the reason.
int writeDestination(const std::string& path, const std::string& bytes, bool secret = false,
                     IfExists ifExists = IfExists::Replace);
// The reason of a failure of the destination's writer, as a ToolFailure naming the file.
ToolFailure destinationFailure(const std::string& path, const RuntimeFailure& failure);
// Says on standard error, naming the file, what access a replaced file lost (accessNotice).
void reportAccessNotice(const std::string& path, const OutputFile& file);

}  // namespace qv::tool
