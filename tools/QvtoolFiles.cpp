// Placeholder until the encrypt and decrypt subcommands are built.
#include <cstdio>
#include "Qvtool.hpp"
namespace qv::tool {
int encryptCommand(const std::vector<std::string>&) { std::fputs("qvtool: encrypt is not built yet\n", stderr); return 1; }
int decryptCommand(const std::vector<std::string>&) { std::fputs("qvtool: decrypt is not built yet\n", stderr); return 1; }
}  // namespace qv::tool
