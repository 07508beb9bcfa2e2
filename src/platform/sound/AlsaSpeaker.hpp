#pragma once
#include <memory>

#include "platform/sound/Speaker.hpp"

namespace qv {

// The loudspeaker: square waves through the sound system's default playback device when
// one can be opened (the library is loaded at run time), else a speaker that stays silent.
// Tones play one after another on a worker thread; play returns at once. Never fails and
// never waits for the device. Destroying it lets the queued tones finish, waiting at most
// their length and a moment more.
std::unique_ptr<Speaker> openSpeaker();

// Whether the speaker plays through a device (false: the silent one).
bool speakerIsAudible(const Speaker& speaker);

}  // namespace qv
