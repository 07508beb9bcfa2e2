// qvtool: the generator, encryption and decryption from the command line, so that streams
// and files can be compared with another implementation from a script.
#include <cstdio>
#include <string>
#include <vector>

#include "Qvtool.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        const std::string command = args.front();
        args.erase(args.begin());
        if (command == "stream") return qv::tool::streamCommand(args);
        if (command == "encrypt") return qv::tool::encryptCommand(args);
        if (command == "decrypt") return qv::tool::decryptCommand(args);
    }
    std::fputs("usage: qvtool stream M O R B D X Y Z BEGIN BLOCKSIZE COUNT\n"
               "       qvtool encrypt KEYFILE SOURCE DEST [--message TEXT] [--pad]\n"
               "       qvtool decrypt KEYFILE SOURCE DEST [--anyway]\n",
               stderr);
    return 2;
}
