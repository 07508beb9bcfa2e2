#pragma once
#include "Command.hpp"

namespace qv::tool {

// The subcommands' records, each beside its work.
extern const Command kStreamCommand;   // StreamCommand.cpp
extern const Command kEncryptCommand;  // CryptCommands.cpp
extern const Command kDecryptCommand;
extern const Command kKeyfileCommand;  // KeyCommands.cpp
extern const Command kKeysCommand;

}  // namespace qv::tool
