#pragma once
#include <string>
#include <string_view>

#include "ui/Console.hpp"

namespace qv {

// Prompted input: the prompt (without the fit rule), "? ", a line from the line editor, a
// line end; repeated with "Redo from start" (and "Overflow") until the line holds one item.
double inputNumber(Console& console, std::string_view prompt);
std::string inputText(Console& console, std::string_view prompt);
// One line exactly as typed, then a line end; no prompt. The line editor takes up to 255
// characters (see LineEditor.hpp) and echoes at the cursor; a refused key beeps.
std::string inputLine(Console& console);

}  // namespace qv
