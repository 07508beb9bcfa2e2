#include "formats/UniformRandom.hpp"

#include <cmath>

namespace qv {

// The pad and the last block's completion only need characters nobody can predict from the
// file; the reader never looks at them. A 64-bit mixing generator (splitmix64) seeded from
// the hundredths of the day serves.
void seedFromTimeOfDay(UniformRandom& random, double secondsSinceMidnight) {
    random.state = static_cast<std::uint64_t>(std::llround(secondsSinceMidnight * 100.0)) * 0x9E3779B97F4A7C15ULL + 1;
}

double nextUniform(UniformRandom& random) {
    std::uint64_t z = (random.state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;  // 53 random bits: [0, 1)
}

}  // namespace qv
