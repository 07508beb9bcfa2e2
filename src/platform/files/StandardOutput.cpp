#include "platform/files/StandardOutput.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/SafeFile.hpp"

namespace qv {

// The flush is where a full disk shows: a help text that was never written must not pass
// for success in a script.
int writeStandardOutput(std::string_view program, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    const int error = errno;
    std::fprintf(stderr, "%.*s: cannot write to standard output: %s: %s\n", static_cast<int>(program.size()),
                 program.data(), shortMessageFor(error).c_str(), std::strerror(error));
    return 1;
}

}  // namespace qv
