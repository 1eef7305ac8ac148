#pragma once

#include <cstddef>

#include "api/scoped_refptr.h"
#include "peer/connect_stream_interface.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa {

// A reference-counted tunnel stream as a plain stream that its owner deletes:
// deleting it closes the tunnel stream and drops this reference. Every
// operation passes through; the tunnel stream's events are re-sent as this
// stream's.
class RefCountedStreamToDisposableStreamWrapper : public rtc::StreamInterface,
                                                  public sigslot::has_slots<sigslot::single_threaded> {
public:
    explicit RefCountedStreamToDisposableStreamWrapper(rtc::scoped_refptr<ConnectStreamInterface> stream);
    ~RefCountedStreamToDisposableStreamWrapper() override;

    rtc::StreamState GetState() const override { return stream_->GetState(); }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override {
        return stream_->Read(buffer, length, read, error);
    }
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        return stream_->Write(data, length, written, error);
    }
    void Close() override { stream_->Close(); }
    bool Flush() override { return stream_->Flush(); }

private:
    void OnEvent(rtc::StreamInterface*, int events, int error) { SignalEvent(this, events, error); }

    rtc::scoped_refptr<ConnectStreamInterface> stream_;
};

}  // namespace vopa
