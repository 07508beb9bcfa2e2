#include "formats/KeyFile.hpp"

#include <array>
#include <vector>

#include "base/RuntimeFailure.hpp"
#include "formats/NumberText.hpp"

namespace qv {

namespace {

// The labels of the ten numeric records, in the keys' order, shared by the writer and the
// reader.
constexpr std::array<std::string_view, kKeyFields.size()> kKeyLabels{
    "Key   M     = ", "Key   O     = ", "Key   R     = ", "Key   B     = ", "Key   D     = ",
    "Key   X     = ", "Key   Y     = ", "Key   Z     = ", "Begin       = ", "Block Size  = ",
};
static_assert(labelsFollowKeys(kKeyLabels));
constexpr const char* kPrintableLabel = "Printable   = ";

}  // namespace

std::string writeKeyFile(const KeySet& keys, const std::string& comment) {
    std::string file = comment + "\r\n";
    for (std::size_t i = 0; i < kKeyFields.size(); ++i)
        file += recordLine({std::string(kKeyLabels[i]), keys.*kKeyFields[i].field});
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
        keys.*kKeyFields[static_cast<std::size_t>(step - 1)].field = value;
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
    if (step >= 1 && step <= 10) return kKeyFields[static_cast<std::size_t>(step - 1)].name;
    if (step == 11) return "Printable";
    return "";
}

KeyFileReading readKeyFile(std::string_view bytes, const KeySet& keys, const std::string& comment) {
    KeyFileReading reading{keys, comment, {}};
    TextFileCursor cursor{bytes, 0};
    for (int step = 0; step < kKeyFileReadSteps; ++step) {
        try {
            readKeyFileStep(cursor, step, reading.keys, reading.comment);
        } catch (const RuntimeFailure& failure) {
            reading.failures.push_back({step, failure.what()});
        }
    }
    return reading;
}

std::vector<std::string> keysChangedBySaving(const KeySet& keys) {
    // Read back by the reader itself, so whatever rounding the number text and the number
    // reading do is what is compared. A step that fails (a key within 15 digits of the
    // largest double rounds up past it: "Overflow") gives nothing back at all.
    const KeyFileReading back = readKeyFile(writeKeyFile(keys, ""), keys);
    std::vector<bool> failed(kKeyFileReadSteps, false);
    for (const KeyFileStepFailure& failure : back.failures) failed[static_cast<std::size_t>(failure.step)] = true;
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < kKeyFields.size(); ++i) {
        const double KeySet::*field = kKeyFields[i].field;
        if (failed[i + 1] || back.keys.*field != keys.*field) changed.emplace_back(kKeyFields[i].name);
    }
    return changed;
}

std::vector<std::string> keysLostBySaving(const KeySet& keys) {
    std::vector<std::string> lost;
    for (const KeyFileStepFailure& failure : readKeyFile(writeKeyFile(keys, ""), keys).failures)
        if (failure.step >= 1 && failure.step <= 10) lost.emplace_back(keyFileStepName(failure.step));
    return lost;
}

std::string joinedKeyNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

}  // namespace qv
