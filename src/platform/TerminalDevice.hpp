#pragma once
#include <string>
#include <string_view>

#include "platform/Screen.hpp"

namespace qv {

// The seam to the text terminal: shows screens, rings the bell, delivers keys.
// Keys are texts: one character, or the character with code 0 and the PC scan code.
class TerminalDevice {
public:
    virtual ~TerminalDevice() = default;
    // Draws what differs between the last screen shown and this one (one write).
    virtual void present(const Screen& screen) = 0;
    // Forgets what is shown, so the next present draws every cell (after graphics).
    virtual void invalidate() = 0;
    virtual void bell() = 0;
    // The next key typed, or "" when none is waiting. Must cost almost nothing.
    virtual std::string pollKey() = 0;
    // Blocks until a key is typed and returns it.
    virtual std::string nextKey() = 0;
    // Graphics: whether the terminal shows sixel images, and raw output for a graphics frame.
    virtual bool supportsSixel() const = 0;
    virtual void writeRaw(std::string_view bytes) = 0;
};

}  // namespace qv
