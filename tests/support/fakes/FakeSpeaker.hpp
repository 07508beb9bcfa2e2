#pragma once
#include <vector>

#include "platform/time/Clock.hpp"
#include "platform/sound/Speaker.hpp"

namespace qv {

// A speaker that lists the tones it was asked to play, with the monotonic time each began
// when it was given a clock (0 otherwise).
class FakeSpeaker : public Speaker {
public:
    struct Tone {
        double hertz = 0;
        double seconds = 0;
        double startedAt = 0;
    };

    explicit FakeSpeaker(Clock* clock = nullptr) : clock_(clock) {}
    void play(double hertz, double seconds) override;

    std::vector<Tone> tones;

private:
    Clock* clock_;
};

}  // namespace qv
