#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/SafeFile.hpp"

namespace qv::tool {

// Where qvtool's bytes go: standard output, or a destination through the safe writer.

// Takes standard input, output and error that the caller left closed: each is held open on
// /dev/null the wrong way round, so that no file qvtool opens takes its number (and is then
// taken for it), and using it fails as a closed one does. Called first in main.
void holdClosedStandardStreams();

// Writes all the bytes to standard output. ToolFailure "standard output is closed", or
// "cannot write to standard output: " and the reason, when it cannot.
void writeToStandardOutput(std::string_view bytes);

// A destination that takes the bytes as they come, gathered into writes of a useful size:
// the safe writer's temporary (the destination is replaced only by finish, once all is
// written), or standard output for "-", which a failure part way leaves with what was
// written before it. ToolFailure naming the destination and the reason.
class Destination {
public:
    explicit Destination(const std::string& path, bool secret = false, IfExists ifExists = IfExists::Replace);
    void take(std::string_view bytes);
    // Writes what is held and replaces the destination; says on standard error what access
    // a replaced file lost.
    void finish();

private:
    void flush();
    std::string path_;
    std::unique_ptr<OutputFile> file_;
    std::string held_;
};

// The bytes to the destination at once (Destination, take, finish); returns the exit status 0.
int writeDestination(const std::string& path, std::string_view bytes, bool secret = false,
                     IfExists ifExists = IfExists::Replace);

}  // namespace qv::tool
