#pragma once
#include <string>
#include <vector>

namespace qv::tool {

// Each subcommand takes the arguments after its name and returns the exit status:
// 0 success, 1 a failure (message on standard error), 2 wrong usage.
int streamCommand(const std::vector<std::string>& args);
int encryptCommand(const std::vector<std::string>& args);
int decryptCommand(const std::vector<std::string>& args);

}  // namespace qv::tool
