#pragma once
#include <stdexcept>
#include <string>

namespace qv {

// A run-time failure the user is told about by its message alone: "File not found",
// "Input past end of file", "Division by zero", "Overflow", ... The failure trap of the
// user interface catches it; outside the trap it ends the program with that message.
struct RuntimeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace qv
