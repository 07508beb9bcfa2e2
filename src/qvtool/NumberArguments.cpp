#include "NumberArguments.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>

#include "Command.hpp"
#include "Quoting.hpp"
#include "crypt/InputRules.hpp"
#include "formats/NumberReading.hpp"
#include "formats/NumberText.hpp"

namespace qv::tool {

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

unsigned long long countArgument(const std::string& text) {
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE)
        throw UsageError("COUNT: " + quotedValue(text) + " is not a whole number of steps");
    return n;
}

std::string blockSizeRefusal() {
    return "cannot be used (a whole number from " + std::to_string(kSmallestBlockSize) + " to " +
           std::to_string(kLargestBlockSize) + " is needed)";
}

std::string numberWords(double value) {
    const std::string text = numberText(value);
    return text.front() == ' ' ? text.substr(1) : text;
}

}  // namespace qv::tool
