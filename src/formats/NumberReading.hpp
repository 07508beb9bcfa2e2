#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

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
