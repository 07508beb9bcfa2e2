#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeySet.hpp"

namespace qv::tool {

// A number on the command line, read as a number typed at one of the program's prompts;
// what names it in the error (a key's name) when it is not one (UsageError).
double numberArgument(std::string_view what, const std::string& text);
// The key set's ten numbers from args[from] on, named as the usage names them (M .. Z,
// BEGIN, BLOCKSIZE); Printable is left empty. Requires ten arguments there.
KeySet keyArguments(const std::vector<std::string>& args, std::size_t from);
// A count of steps: digits alone. UsageError naming COUNT otherwise.
unsigned long long countArgument(const std::string& text);
// Why a Block Size outside the transforms' range is refused: "cannot be used (a whole number
// from 1 to 1000 is needed)", from the input rules' bounds.
std::string blockSizeRefusal();
// A number in the program's number text, without the sign position of one not negative.
std::string numberWords(double value);

}  // namespace qv::tool
