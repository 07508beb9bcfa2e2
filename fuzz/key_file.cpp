// Any bytes as a key file, read as key entry reads it (every step, each failure kept and the
// reading going on); then the key set read is written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/KeyFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qv::KeyFileReading reading = qv::readKeyFile(std::string_view(reinterpret_cast<const char*>(data), size));
    qv::writeKeyFile(reading.keys, reading.comment);
    return 0;
}
