#pragma once

#include "base/signals/signal.h"
#include "media/audio/audio_stream.h"

namespace vopa {

class ThreadRunner;

// The viewer's own sound as a protocol client sends it: its producer fills
// the PCM ring and says so through `dataAvailable` with the ring's format.
class RDAudioSource {
public:
    virtual ~RDAudioSource() = default;

    // Where the source may post its own work from now on.
    virtual void AttachRunner(ThreadRunner* runner) = 0;
    virtual PcmRing& ring() = 0;
    // The connection that took the sound ended.
    virtual void OnConnectionEnded() {}

    signals::signal<void(PCMAudioFormat)> dataAvailable;
};

}  // namespace vopa
