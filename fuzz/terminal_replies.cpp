// Terminal bytes through the reply reader: a whole reply is read the same whatever follows it,
// every shorter part of it waits for more, other bytes are left alone, and whatever the
// replies said, the picture's area stays within sane bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/terminal/TerminalReplies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qv::TerminalFacts facts;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::string_view rest = bytes.substr(at);
        std::size_t used = 12345;
        qv::TerminalFacts before = facts;
        const qv::ReplyScan scan = qv::readTerminalReply(rest, used, facts);
        if (scan != qv::ReplyScan::Reply) {
            if (used != 0 || before != facts) std::abort();
            if (scan == qv::ReplyScan::Incomplete && rest[0] != '\x1b') std::abort();
            ++at;
            continue;
        }
        if (used == 0 || used > rest.size()) std::abort();
        // Read again with something after it: the same reply, the same facts.
        std::string longer(rest.substr(0, used));
        longer += "\x1b[A";
        qv::TerminalFacts again = before;
        std::size_t usedAgain = 0;
        if (qv::readTerminalReply(longer, usedAgain, again) != qv::ReplyScan::Reply || usedAgain != used ||
            again != facts)
            std::abort();
        // Every shorter part of it is still on its way.
        for (std::size_t k = 1; k < used; ++k) {
            qv::TerminalFacts part = before;
            std::size_t usedPart = 0;
            if (qv::readTerminalReply(rest.substr(0, k), usedPart, part) != qv::ReplyScan::Incomplete) std::abort();
        }
        at += used;
    }
    for (const qv::WindowSize& window : {qv::WindowSize{}, qv::WindowSize{80, 25, 0, 0}, qv::WindowSize{1, 1, 65535, 65535}}) {
        const qv::TextArea area = qv::textAreaPixels(facts, window);
        if (area.width < 1 || area.height < 1 || area.width > 80 * 128 || area.height > 25 * 256) std::abort();
        if (area.drawnHeight < 1 || area.drawnHeight > area.height) std::abort();
    }
    return 0;
}
