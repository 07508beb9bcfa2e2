#pragma once
#include <cstdint>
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

}  // namespace qv
