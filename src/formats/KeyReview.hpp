#pragma once
#include <array>
#include <string_view>

#include "engine/KeySet.hpp"

namespace qv {

// The review of a key set, as key entry shows it before the keys are used and as qvtool keys
// prints it: one row per key in kKeyFields' order, its label followed by the value's number
// text; then the Printable row, its label followed by the flag's text.
inline constexpr std::array<std::string_view, kKeyFields.size()> kKeyReviewLabels{
    "     Key     M    = ", "     Key     O    = ", "     Key     R    = ", "     Key     B    = ",
    "     Key     D    = ", "     Key     X    = ", "     Key     Y    = ", "     Key     Z    = ",
    "     Begin Key    = ", "     Block Size   = ",
};
static_assert(labelsFollowKeys(kKeyReviewLabels));
inline constexpr std::string_view kPrintableReviewLabel = "     Printable    =  ";

}  // namespace qv
