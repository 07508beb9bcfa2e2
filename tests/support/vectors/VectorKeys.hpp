#pragma once
// The key set of a vector manifest: each number given as its IEEE 754 bits.
#include <string>

#include "engine/KeySet.hpp"
#include "support/vectors/Json.hpp"

namespace qv::test {

// The manifests name each key as kKeyFields does, without blanks ("BlockSize").
inline KeySet keySetFrom(const Json& j) {
    KeySet k;
    for (const KeyField& key : kKeyFields) {
        std::string name(key.name);
        std::erase(name, ' ');
        k.*key.field = fromBits(j[name]["bits"].str());
    }
    if (j.has("Printable")) k.Printable = j["Printable"].str();
    return k;
}

}  // namespace qv::test
