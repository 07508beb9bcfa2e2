#pragma once
// What a failing step said, as one text a test can compare with the exact words a user sees.
#include <string>

#include "base/RuntimeFailure.hpp"

namespace qv::test {

inline std::string messageOf(const RuntimeFailure& failure) { return failure.what(); }

// What describe makes of the RuntimeFailure that running action throws (its message unless
// told otherwise), or "" when it throws none: an expected message never matches a step that
// did not fail.
template <class Action, class Describe = std::string (*)(const RuntimeFailure&)>
std::string failureOf(Action&& action, Describe describe = messageOf) {
    try {
        action();
    } catch (const RuntimeFailure& failure) {
        return describe(failure);
    }
    return {};
}

}  // namespace qv::test
