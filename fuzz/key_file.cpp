// Any bytes as a key file: all twelve reading steps, each failure caught as the dialogue's
// trap would; then the key set read is written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/RuntimeFailure.hpp"
#include "formats/KeyFile.hpp"
#include "formats/TextFileReader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::TextFileCursor cursor{std::string_view(reinterpret_cast<const char*>(data), size)};
    qv::KeySet keys;
    std::string comment;
    for (int step = 0; step < qv::kKeyFileReadSteps; ++step) {
        try {
            qv::readKeyFileStep(cursor, step, keys, comment);
        } catch (const qv::RuntimeFailure&) {
        }
        if (cursor.pos > size) __builtin_trap();
    }
    qv::writeKeyFile(keys, comment);
    return 0;
}
