#pragma once
#include <cstddef>
#include <string>

#include "Inputs.hpp"
#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"

namespace qv::tool {

// At most this much of a key file is read: a key file is a dozen short lines.
constexpr std::size_t kLargestKeyFile = 1 << 20;

// The key file read as key entry reads it (readKeyFile), at most kLargestKeyFile bytes of it.
// Throws ToolFailure when the file cannot be read at all, or is empty or larger.
KeyFileReading keyFileFrom(Input& input);
// A failed step as messages give it: "NAME: message".
std::string failureText(const KeyFileStepFailure& failure);
// The key set of a key file that reads without a failure; ToolFailure naming each failure
// otherwise.
KeySet keysFromFile(Input& input);

}  // namespace qv::tool
