#include "FileWords.hpp"

#include "platform/files/FailureWords.hpp"

namespace qv::tool {

std::string failureWords(const RuntimeFailure& failure) {
    const std::string message = failure.what(), reason = reasonOf(failure);
    return reason.empty() || reason == message ? message : message + ": " + reason;
}

std::string errorWords(int error, const char* missing) { return failureWords(failureFor(error, missing)); }

}  // namespace qv::tool
