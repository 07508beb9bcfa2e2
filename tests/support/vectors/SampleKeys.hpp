#pragma once
#include <string>

#include "engine/KeySet.hpp"

namespace qv {

// The key set of the t1 and e1 vectors (modulus 2^31 - 1, the classic Lorenz factors, Begin 1):
// the everyday key set of the tests and benchmarks.
inline KeySet sampleKeys(double blockSize = 16, const std::string& printable = "N") {
    return KeySet{2147483647, 10, 28, 2.6666666667, 0.01, 1000000007, 999999937, 123456789, 1, blockSize, printable};
}

}  // namespace qv
