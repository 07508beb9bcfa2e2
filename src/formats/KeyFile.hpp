#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/TextFileReader.hpp"

namespace qv {

// The twelve lines of a key file: the comment, then ten labelled key records and Printable.
std::string writeKeyFile(const KeySet& keys, const std::string& comment);

// Reading goes step by step so that each failing step can be reported on its own:
// step 0 reads the comment line, steps 1 to 10 a label and a value each (M .. BlockSize),
// step 11 the label and the Printable text. A step that fails throws RuntimeFailure and
// changes no field; the values of earlier steps stay assigned. At the end of the file ("Input
// past end of file") the cursor stays too; a value beyond the double range ("Overflow") is
// read past with its label, so the next step reads the next record.
constexpr int kKeyFileReadSteps = 12;
void readKeyFileStep(TextFileCursor& file, int step, KeySet& keys, std::string& comment);
// A step that failed, and the failure's message ("Input past end of file").
struct KeyFileStepFailure {
    int step = 0;
    std::string message;
};
// A key file read whole: its key set and comment, and the steps that failed, in order.
struct KeyFileReading {
    KeySet keys;
    std::string comment;
    std::vector<KeyFileStepFailure> failures;
};
// Runs every step in order over the bytes, as key entry does: a step that fails is recorded
// and the reading goes on with the next. The fields of a failed step keep the values given.
KeyFileReading readKeyFile(std::string_view bytes, const KeySet& keys = {}, const std::string& comment = {});
// What a step reads, by name: "comment", "M" .. "Z", "Begin", "Block Size", "Printable".
std::string_view keyFileStepName(int step);

// The keys that a key file would not give back as they are, by name ("M" .. "Z", "Begin",
// "Block Size"), in file order: the file holds 15 significant digits, so a key with more comes
// back rounded (or, near the largest double, not at all). Empty when all come back unchanged.
std::vector<std::string> keysChangedBySaving(const KeySet& keys);
// Of those, the keys the file could not give back at all: the reader fails on the value
// written (a key so near the largest double that 15 digits round past it).
std::vector<std::string> keysLostBySaving(const KeySet& keys);

// The names joined for a sentence: "M, X".
std::string joinedKeyNames(const std::vector<std::string>& names);

}  // namespace qv
