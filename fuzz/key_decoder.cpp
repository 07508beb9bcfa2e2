// Terminal bytes through the key decoder: whatever arrives, every call makes progress or
// waits for more, every key is a key text the program knows, and bytes that arrive in two
// parts decode to the same keys as the same bytes at once. The first byte picks the split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/KeyDecoder.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const auto whole = decodeAll({bytes});
    const auto parted = decodeAll({bytes.substr(0, split), bytes.substr(split)});
    if (whole != parted) std::abort();
    return 0;
}
