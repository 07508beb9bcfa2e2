#include "formats/TextFileReader.hpp"

#include "base/RuntimeFailure.hpp"
#include "formats/NumberReading.hpp"

namespace qv {

namespace {

bool atEnd(const TextFileCursor& file) { return file.pos >= file.bytes.size(); }
char current(const TextFileCursor& file) { return file.bytes[file.pos]; }

void failAtEnd(const TextFileCursor& file) {
    if (atEnd(file)) throw RuntimeFailure("Input past end of file");
}

void skipBlanks(TextFileCursor& file) {
    while (!atEnd(file) && current(file) == ' ') ++file.pos;
}

// Blanks before a field are skipped; a field asked for at the end of the file fails and
// leaves the cursor where it was.
void startField(TextFileCursor& file) {
    TextFileCursor at = file;
    skipBlanks(at);
    failAtEnd(at);
    file = at;
}

// A line end is CR, and a LF right after it goes with it.
void consumeLineEnd(TextFileCursor& file) {
    ++file.pos;
    if (!atEnd(file) && current(file) == '\n') ++file.pos;
}

// After a field: a comma or a line end that follows (after blanks) belongs to it.
void consumeSeparator(TextFileCursor& file) {
    skipBlanks(file);
    if (atEnd(file)) return;
    if (current(file) == ',')
        ++file.pos;
    else if (current(file) == '\r')
        consumeLineEnd(file);
}

}  // namespace

double readRealField(TextFileCursor& file) {
    startField(file);
    const std::size_t begin = file.pos;
    while (!atEnd(file) && current(file) != ',' && current(file) != ' ' && current(file) != '\r') ++file.pos;
    const std::string_view field = file.bytes.substr(begin, file.pos - begin);
    consumeSeparator(file);
    // The field is taken from the file before it is converted, so a number beyond the double
    // range fails with the field behind the cursor: the next read starts at the next field.
    return readNumber(field, 1).value;
}

std::string readTextField(TextFileCursor& file) {
    startField(file);
    std::string text;
    if (current(file) == '"') {
        ++file.pos;
        while (!atEnd(file) && current(file) != '"') text.push_back(file.bytes[file.pos++]);
        if (!atEnd(file)) ++file.pos;  // the closing quote
        consumeSeparator(file);
        return text;
    }
    while (!atEnd(file) && current(file) != ',' && current(file) != '\r') {
        if (current(file) != '\n') text.push_back(current(file));
        ++file.pos;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!atEnd(file)) {
        if (current(file) == ',')
            ++file.pos;
        else
            consumeLineEnd(file);
    }
    return text;
}

std::string readLineField(TextFileCursor& file) {
    failAtEnd(file);
    const std::size_t begin = file.pos;
    while (!atEnd(file) && current(file) != '\r') ++file.pos;
    std::string line(file.bytes.substr(begin, file.pos - begin));
    if (!atEnd(file)) consumeLineEnd(file);
    return line;
}

}  // namespace qv
