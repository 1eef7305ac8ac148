#pragma once

#include <cstddef>

#include "rtc_base/ref_count.h"
#include "rtc_base/buffer.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

// A data channel as a reference-counted byte stream. Events arrive on
// SignalEvent (stream, rtc::StreamEvent bits, error) on the owner's thread.
class ConnectStreamInterface : public rtc::StreamInterface, public rtc::RefCountInterface {
public:
    // The received bytes not yet read, for reading without a copy; null when none.
    virtual const void* GetReadData(size_t* length) {
        *length = 0;
        return nullptr;
    }
    virtual void ConsumeReadData(size_t /*used*/) {}

    // A whole arriving message, before the stream buffers it: a receiver may
    // take the buffer's bytes and set the flag, and the stream then keeps
    // nothing. Streams are free not to emit it, so users also read.
    sigslot::signal3<ConnectStreamInterface*, rtc::Buffer&, bool&> SignalMessageReceived;
};
