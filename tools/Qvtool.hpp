#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeySet.hpp"
#include "formats/KeyFile.hpp"
#include "platform/files/SafeFile.hpp"

namespace qv::tool {

// Each subcommand takes the arguments after its name and returns the exit status: 0 success,
// 1 a failure. It throws ToolFailure for a failure (status 1) and UsageError for wrong usage
// (status 2); main reports both on standard error.
int streamCommand(const std::vector<std::string>& args);
int encryptCommand(const std::vector<std::string>& args);
int decryptCommand(const std::vector<std::string>& args);
int keyfileCommand(const std::vector<std::string>& args);
int keysCommand(const std::vector<std::string>& args);

// A failure; each line of what() is one message.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Wrong usage of a subcommand: what() says what is wrong, the subcommand's usage follows it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A number on the command line, read as a number typed at one of the program's prompts;
// what names it in the error (a key's name) when it is not one.
double numberArgument(std::string_view what, const std::string& text);
// The key set's ten numbers from args[from] on, named as the usage names them (M .. Z,
// BEGIN, BLOCKSIZE); Printable is left empty. Requires ten arguments there.
KeySet keyArguments(const std::vector<std::string>& args, std::size_t from);

// The key file at path read as key entry reads it (readKeyFile). Throws ToolFailure when the
// file cannot be read at all.
KeyFileReading keyFileAt(const std::string& path);
// A failed step as messages give it: "NAME: message".
std::string failureText(const KeyFileStepFailure& failure);
// The key set of a key file that reads without a failure; ToolFailure naming each failure
// otherwise.
KeySet keysFromFile(const std::string& path);

// "-" stands for standard input as a source and for standard output as a destination.
bool isStandardStream(const std::string& path);
// The source as messages name it: its path, or "standard input".
std::string sourceName(const std::string& path);
// Refuses (UsageError) "-" as the source when standard input is a terminal, and as the
// destination when standard output is one: the bytes are binary or secret.
void refuseTerminals(const std::string& source, const std::string& destination);
// The source's bytes, at most atMost; ToolFailure naming the file and the reason.
std::string readSource(const std::string& path, std::size_t atMost);
// Writes the bytes to the destination through the safe writer, or to standard output for
// "-" in one go; returns the exit status. ToolFailure naming the file and the reason.
int writeDestination(const std::string& path, const std::string& bytes, bool secret = false,
                     IfExists ifExists = IfExists::Replace);

}  // namespace qv::tool
