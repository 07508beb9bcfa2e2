// Directory names from the disk through the name mapping: whatever bytes a directory holds,
// every listed form fits 8.3, an alias never stands for two entries, and typing a listed
// form back finds the entry it stands for. The input is the directory: names separated by
// "/" (a host name holds neither "/" nor NUL).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/HostNames.hpp"

namespace {

std::vector<std::string> directoryOf(std::string_view bytes) {
    std::set<std::string> unique;
    std::string name;
    for (char c : bytes.substr(0, 4096)) {
        if (c == '/') {
            unique.insert(name);
            name.clear();
        } else if (c != '\0') {
            name += c;
        }
    }
    unique.insert(name);
    unique.erase("");
    unique.erase(".");
    unique.erase("..");
    std::vector<std::string> names(unique.begin(), unique.end());
    qv::sortForListing(names);
    return names;
}

std::string folded(std::string form) {
    for (char& c : form) c = qv::upperCase(c);
    return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = directoryOf(bytes);
    const std::vector<std::string> forms = qv::shortNames(names);
    if (forms.size() != names.size()) std::abort();
    std::multiset<std::string> all;
    for (const auto& form : forms) all.insert(folded(form));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!qv::fitsShortName(forms[i])) std::abort();
        const auto shown = qv::programName(names[i]);
        if (shown && qv::hostName(*shown) != names[i]) std::abort();
        const bool alias = !shown || *shown != forms[i];
        if (alias && all.count(folded(forms[i])) != 1) std::abort();
        if (qv::matchName(names, forms[i]) != i) std::abort();
    }
    return 0;
}
