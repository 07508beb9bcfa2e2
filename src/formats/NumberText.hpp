#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

// Number text: the sign position (blank or "-") followed by the digits; reals with at most
// 15 significant digits, fixed or exponent notation with the letter D.
std::string numberText(double value);
std::string numberText(std::int32_t value);
std::string numberText(std::int16_t value);

// Printed number form: the number text followed by one blank.
std::string printedNumber(double value);
std::string printedNumber(std::int32_t value);
std::string printedNumber(std::int16_t value);

// Record line: items separated by commas, texts in double quotes, reals as their number text
// without the leading blank of a value that is not negative; ends in CR LF.
using RecordItem = std::variant<std::string, double>;
std::string recordLine(const std::vector<RecordItem>& items);

// Formatted field: the value laid out by a pattern such as "##.####%" or "  #.##########".
std::string formattedField(std::string_view pattern, double value);

// Hexadecimal text: upper-case digits of the value taken as unsigned 32-bit, no leading zeros.
std::string hexText(std::uint32_t value);

// Number reading from position start (counted from 1). Returns the value and the position
// of the stop character (one past the end when the text ran out). Throws
// RuntimeFailure("Overflow") for a magnitude beyond the double range.
struct NumberReading {
    double value = 0;
    std::size_t stop = 1;
};
NumberReading readNumber(std::string_view text, std::size_t start = 1);

// Typed item rules: whether a typed line holds exactly one valid item.
enum class ItemStatus { Valid, Invalid, Overflow };
struct TypedNumber {
    ItemStatus status = ItemStatus::Invalid;
    double value = 0;
};
TypedNumber typedNumberItem(std::string_view line);
std::optional<std::string> typedTextItem(std::string_view line);

}  // namespace qv
