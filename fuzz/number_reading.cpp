// Typed lines and number texts: reading, the typed item rules and the text forms of what was
// read back must neither crash nor read outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/RuntimeFailure.hpp"
#include "formats/NumberReading.hpp"
#include "formats/NumberText.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte, when there is one, also picks a start position inside the text.
    const std::size_t start = size > 0 ? 1 + data[0] % (size + 1) : 1;
    for (const std::size_t from : {std::size_t{1}, start}) {
        try {
            const qv::NumberReading r = qv::readNumber(text, from);
            if (r.stop < 1 || r.stop > size + 1) __builtin_trap();
            qv::numberText(r.value);
            qv::formattedField("  #.##########", r.value);
        } catch (const qv::RuntimeFailure&) {
        }
    }
    const qv::TypedNumber n = qv::typedNumberItem(text);
    if (n.status == qv::ItemStatus::Valid) qv::formattedField("##.####%", n.value);
    qv::typedTextItem(text);
    return 0;
}
