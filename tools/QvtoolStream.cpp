// Placeholder until the stream subcommand is built.
#include <cstdio>
#include "Qvtool.hpp"
namespace qv::tool {
int streamCommand(const std::vector<std::string>&) { std::fputs("qvtool: stream is not built yet\n", stderr); return 1; }
}  // namespace qv::tool
