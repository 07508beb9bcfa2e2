#pragma once
#include <array>
#include <string_view>

#include "engine/KeySet.hpp"

namespace qv {

// The review of a key set, as key entry shows it before the keys are used and as qvtool keys
// prints it: one row per key, its label followed by the value's number text, in the order of
// entry; then the Printable row, its label followed by the flag's text.
struct KeyReviewRow {
    std::string_view label;
    double KeySet::*field;
};
inline constexpr std::array<KeyReviewRow, 10> kKeyReviewRows{{
    {"     Key     M    = ", &KeySet::M},     {"     Key     O    = ", &KeySet::O},
    {"     Key     R    = ", &KeySet::R},     {"     Key     B    = ", &KeySet::B},
    {"     Key     D    = ", &KeySet::D},     {"     Key     X    = ", &KeySet::X},
    {"     Key     Y    = ", &KeySet::Y},     {"     Key     Z    = ", &KeySet::Z},
    {"     Begin Key    = ", &KeySet::Begin}, {"     Block Size   = ", &KeySet::BlockSize},
}};
inline constexpr std::string_view kPrintableReviewLabel = "     Printable    =  ";

}  // namespace qv
