// Terminal bytes through the key decoder and through nextInput, as the reader thread takes
// them: whatever arrives, every call makes progress or waits for more, every key is a key
// text the program knows, and bytes that arrive in two parts decode to the same keys (and
// replies) as the same bytes at once. The first byte picks the split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/KeyDecoder.hpp"
#include "platform/terminal/TerminalReplies.hpp"

namespace {

bool knownScanCode(unsigned char c) {
    return (c >= 59 && c <= 68) || c == 133 || c == 134 || c == 71 || c == 72 || c == 73 || c == 75 ||
           c == 77 || c == 79 || c == 80 || c == 81 || c == 82 || c == 83;
}

void check(const std::string& key) {
    if (key.empty()) return;  // refused character
    if (key.size() == 1 && key[0] != '\0') return;
    if (key.size() == 2 && key[0] == '\0' && knownScanCode(static_cast<unsigned char>(key[1]))) return;
    std::abort();
}

// Feeds the chunks as a terminal reader would: decode while more may come, and once the
// last chunk is in, decode what is left as final.
std::vector<std::string> decodeAll(const std::vector<std::string_view>& chunks) {
    std::vector<std::string> keys;
    std::string pending;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        pending.append(chunks[i]);
        const bool last = i + 1 == chunks.size();
        for (;;) {
            if (pending.empty()) break;
            std::size_t used = 12345;
            const auto key = qv::decodeKey(pending, used, !last);
            if (used > pending.size()) std::abort();
            if (used == 0) {
                if (last) std::abort();  // nothing more can come: it must decide
                if (key) std::abort();
                break;
            }
            if (key) {
                check(*key);
                keys.push_back(*key);
            }
            pending.erase(0, used);
        }
    }
    return keys;
}


// The same through nextInput: keys as above, replies as their bytes (each one whole, as
// readTerminalReply reads it), refused characters and swallowed bytes as markers.
std::vector<std::string> inputsOf(const std::vector<std::string_view>& chunks) {
    std::vector<std::string> inputs;
    std::string pending;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        pending.append(chunks[i]);
        const bool last = i + 1 == chunks.size();
        for (;;) {
            const qv::Input in = qv::nextInput(pending, !last);
            using K = qv::Input::Kind;
            if (in.kind == K::None) {
                if (!pending.empty() || in.used != 0) std::abort();
                break;
            }
            if (in.kind == K::Wait) {
                if (last || in.used != 0) std::abort();  // nothing more can come: it must decide
                break;
            }
            if (in.used == 0 || in.used > pending.size()) std::abort();
            if (in.kind == K::Key) check(in.key);
            if (in.kind != K::Key && !in.key.empty()) std::abort();
            if (in.kind == K::Reply) {
                qv::TerminalFacts facts;
                std::size_t used = 0;
                if (qv::readTerminalReply(pending, used, facts) != qv::ReplyScan::Reply || used != in.used) std::abort();
                inputs.push_back("reply:" + pending.substr(0, in.used));
            } else {
                inputs.push_back(std::to_string(static_cast<int>(in.kind)) + ":" + in.key);
            }
            pending.erase(0, in.used);
        }
    }
    return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const auto whole = decodeAll({bytes});
    const auto parted = decodeAll({bytes.substr(0, split), bytes.substr(split)});
    if (whole != parted) std::abort();
    if (inputsOf({bytes}) != inputsOf({bytes.substr(0, split), bytes.substr(split)})) std::abort();
    return 0;
}
