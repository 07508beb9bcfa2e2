#pragma once
// The generator as the benchmarks start it: the everyday key set loaded and warmed up.
#include "engine/Generator.hpp"
#include "engine/KeySet.hpp"
#include "support/vectors/SampleKeys.hpp"

namespace qv {

inline GeneratorState warmedSampleState(double blockSize = 16) {
    GeneratorState s;
    loadKeys(s, sampleKeys(blockSize));
    warmUp(s);
    return s;
}

}  // namespace qv
