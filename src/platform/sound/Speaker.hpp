#pragma once

namespace qv {

// The seam to the loudspeaker: starts a square-wave tone and returns at once.
// Pacing (waiting for the previous tone) is the console's business, not the speaker's.
class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void play(double hertz, double seconds) = 0;
};

}  // namespace qv
