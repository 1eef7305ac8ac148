#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/logging/log_component.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa {

// Copies bytes between two streams in both directions through one buffer
// per direction, until either stream closes or fails. Direction 0 reads the
// first stream and writes the second; direction 1 the other way. A blocked
// destination stops reading for its direction once that buffer is full, so
// the relay never holds more than its two buffers.
class StreamRelay : public sigslot::has_slots<sigslot::single_threaded> {
public:
    // The streams are borrowed and must outlive the relay.
    StreamRelay(std::shared_ptr<LogComponent> log, rtc::StreamInterface* first, rtc::StreamInterface* second,
                size_t bufferSize);
    ~StreamRelay() override;

    // Moves what it can in `direction`; false with `error` set after a read
    // or write error.
    bool Flow(int direction, int* error);
    // The first flows, as if both streams had just delivered bytes; a
    // failure closes the relay as a failed flow does.
    void Start();
    // Unhooks from both streams and closes them.
    void Close();

    // (relay, error) after the relay has closed both streams.
    sigslot::signal2<StreamRelay*, int, sigslot::single_threaded> SignalClosed;

    // Bytes waiting in `direction`'s buffer.
    size_t buffered(int direction) const { return directions_[direction].count; }

private:
    struct Direction {
        rtc::StreamInterface* source = nullptr;
        std::vector<uint8_t> buffer;
        size_t count = 0;
    };

    bool FillBuffer(Direction& direction, bool* progress, bool* sourceEmpty, int* error);
    bool DrainBuffer(Direction& direction, rtc::StreamInterface* destination, bool* progress, int* error);
    // Events of one stream not handled yet, and the error of its close.
    struct Pending {
        int events = 0;
        int error = 0;
    };

    void OnStreamEvent(rtc::StreamInterface* stream, int events, int error);
    // False when the relay ends, with the error to report.
    bool Handle(int index, int events, int& error);

    const std::shared_ptr<LogComponent> log_;
    Direction directions_[2];
    Pending pending_[2];
    bool handling_ = false;
    bool closed_ = false;
};

}  // namespace vopa
