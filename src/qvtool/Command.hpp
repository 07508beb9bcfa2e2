#pragma once
#include <array>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tool {

// One subcommand as a record: the parsing, --help, the man page's check (through --help) and
// the tests all read it, so a subcommand's options and usage are written once.

// A failure; each line of what() is one message (exit status 1).
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Wrong usage of a subcommand: what() says what is wrong, the subcommand's usage follows it
// (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// --help or -h among the options.
struct HelpAsked {};

// An option by its name with its dashes ("--message"); one with a valueName ("TEXT") takes a
// value, given as "--name VALUE" or "--name=VALUE".
struct OptionRule {
    std::string_view name;
    std::string_view valueName = {};
    bool takesValue() const { return !valueName.empty(); }
};
inline constexpr OptionRule kLongWarmUpOption{"--long-warm-up"};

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

struct Command {
    std::string_view name;
    // The positional arguments of each usage form, one name a word; a second form or "".
    std::array<std::string_view, 2> forms;
    std::span<const OptionRule> options;
    // What the usage error says when the positional arguments fit no form.
    std::string_view expected;
    // An argument of one dash and more starts a negative key, not an option.
    bool negativeNumbers = false;
    // Returns the exit status; throws ToolFailure, UsageError.
    int (*run)(const Arguments& given) = nullptr;
};

// The subcommands, in the order the usage lists them.
std::span<const Command> commands();

// The usage lines of one subcommand, each "qvtool NAME FORM [OPTION VALUE]...", the first
// starting with "usage: " when first, the others indented to match.
std::string usageLines(const Command& command, bool first);

// Options anywhere among the arguments until "--", after which every argument is positional;
// "-" alone is positional, and so is "-..." for a command of negative numbers (but -h).
// Throws HelpAsked for --help or -h, UsageError for an unknown option, a value that is
// missing or given to a flag, and for positional arguments that fit none of the forms.
Arguments splitArguments(const std::vector<std::string>& args, const Command& command);

}  // namespace qv::tool
