#include "support/fakes/FakeSpeaker.hpp"

namespace qv {

void FakeSpeaker::play(double hertz, double seconds) {
    tones.push_back({hertz, seconds, clock_ ? clock_->monotonicSeconds() : 0.0});
}

}  // namespace qv
