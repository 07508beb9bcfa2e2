#include "formats/KeyFile.hpp"

#include <array>
#include <vector>

#include "engine/RuntimeFailure.hpp"
#include "formats/NumberText.hpp"

namespace qv {

namespace {

// One table of the ten numeric records, shared by the writer and the reader.
struct KeyLine {
    const char* label;
    const char* name;
    double KeySet::*field;
};
constexpr std::array<KeyLine, 10> kKeyLines{{
    {"Key   M     = ", "M", &KeySet::M},
    {"Key   O     = ", "O", &KeySet::O},
    {"Key   R     = ", "R", &KeySet::R},
    {"Key   B     = ", "B", &KeySet::B},
    {"Key   D     = ", "D", &KeySet::D},
    {"Key   X     = ", "X", &KeySet::X},
    {"Key   Y     = ", "Y", &KeySet::Y},
    {"Key   Z     = ", "Z", &KeySet::Z},
    {"Begin       = ", "Begin", &KeySet::Begin},
    {"Block Size  = ", "Block Size", &KeySet::BlockSize},
}};
constexpr const char* kPrintableLabel = "Printable   = ";

}  // namespace

std::string writeKeyFile(const KeySet& keys, const std::string& comment) {
    std::string file = comment + "\r\n";
    for (const KeyLine& line : kKeyLines) file += recordLine({std::string(line.label), keys.*line.field});
    file += recordLine({std::string(kPrintableLabel), keys.Printable});
    return file;
}

void readKeyFileStep(TextFileCursor& file, int step, KeySet& keys, std::string& comment) {
    // Each step works on a copy of the cursor, so a step that fails part-way (a label read,
    // its value missing) leaves the cursor and every field as they were.
    TextFileCursor cursor = file;
    if (step == 0) {
        std::string line = readLineField(cursor);
        comment = std::move(line);
    } else if (step >= 1 && step <= 10) {
        readTextField(cursor);  // the label is never compared
        const std::size_t valueAt = cursor.pos;
        double value = 0;
        try {
            value = readRealField(cursor);
        } catch (const RuntimeFailure&) {
            // A value beyond the double range has been read past with its label: the step
            // fails, but the next one reads the next record instead of this one again (which
            // would shift every later field). At the end of the file nothing was read.
            if (cursor.pos != valueAt) file = cursor;
            throw;
        }
        keys.*kKeyLines[step - 1].field = value;
    } else if (step == 11) {
        readTextField(cursor);
        std::string printable = readTextField(cursor);
        keys.Printable = std::move(printable);
    } else {
        return;
    }
    file = cursor;
}

std::string_view keyFileStepName(int step) {
    if (step == 0) return "comment";
    if (step >= 1 && step <= 10) return kKeyLines[static_cast<std::size_t>(step - 1)].name;
    if (step == 11) return "Printable";
    return "";
}

std::vector<std::string> keysChangedBySaving(const KeySet& keys) {
    // Read back by the reader itself, so whatever rounding the number text and the number
    // reading do is what is compared. A step that fails (a key within 15 digits of the
    // largest double rounds up past it: "Overflow") gives nothing back at all.
    const std::string file = writeKeyFile(keys, "");
    TextFileCursor cursor{file, 0};
    KeySet back = keys;
    std::string comment;
    std::vector<std::string> changed;
    for (int step = 0; step < kKeyFileReadSteps; ++step) {
        bool read = true;
        try {
            readKeyFileStep(cursor, step, back, comment);
        } catch (const RuntimeFailure&) {
            read = false;
        }
        if (step < 1 || step > 10) continue;
        const KeyLine& line = kKeyLines[static_cast<std::size_t>(step - 1)];
        if (!read || back.*line.field != keys.*line.field) changed.emplace_back(line.name);
    }
    return changed;
}

std::string joinedKeyNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

}  // namespace qv
