#include "platform/files/StandardOutput.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv {

// The flush is where a full disk shows: a help text that was never written must not pass
// for success in a script.
int writeStandardOutput(std::string_view program, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(program.size()),
                 program.data(), std::strerror(errno));
    return 1;
}

}  // namespace qv
