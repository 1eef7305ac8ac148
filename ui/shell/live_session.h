#pragma once

#include "media/bitmap_buffer.h"

namespace vopa {

class SerializableContact;

// What the main window needs of a computer's running session; the session
// controller provides it once launching is built.
class LiveSession {
public:
    virtual ~LiveSession() = default;
    // The record the session was opened for (the very object).
    virtual const SerializableContact* contact() const = 0;
    // The last frame the session delivered; empty before the first.
    virtual BitmapBuffer lastFrame() const = 0;
    virtual void CloseWindows() = 0;
};

}  // namespace vopa
