#pragma once
#include <cstdint>

namespace qv {

// The uniform random source in [0, 1) for the pad and the completion of the last block.
struct UniformRandom {
    std::uint64_t state = 0;
};

// Seeds the source from the time of day (seconds since midnight, hundredths included).
void seedFromTimeOfDay(UniformRandom& random, double secondsSinceMidnight);

// The next uniform number in [0, 1).
double nextUniform(UniformRandom& random);

}  // namespace qv
