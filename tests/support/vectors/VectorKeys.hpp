#pragma once
// The key set of a vector manifest: each number given as its IEEE 754 bits.
#include "engine/KeySet.hpp"
#include "support/vectors/Json.hpp"

namespace qv::test {

inline KeySet keySetFrom(const Json& j) {
    KeySet k;
    k.M = fromBits(j["M"]["bits"].str());
    k.O = fromBits(j["O"]["bits"].str());
    k.R = fromBits(j["R"]["bits"].str());
    k.B = fromBits(j["B"]["bits"].str());
    k.D = fromBits(j["D"]["bits"].str());
    k.X = fromBits(j["X"]["bits"].str());
    k.Y = fromBits(j["Y"]["bits"].str());
    k.Z = fromBits(j["Z"]["bits"].str());
    k.Begin = fromBits(j["Begin"]["bits"].str());
    k.BlockSize = fromBits(j["BlockSize"]["bits"].str());
    if (j.has("Printable")) k.Printable = j["Printable"].str();
    return k;
}

}  // namespace qv::test
