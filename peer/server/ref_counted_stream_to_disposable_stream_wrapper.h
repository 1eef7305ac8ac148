#pragma once

#include "peer/connect_stream_interface.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

// A tunnel stream for relay code that owns and deletes plain streams: the
// wrapper keeps a reference on the tunnel stream, passes every operation and
// event through, and when deleted closes the stream and drops its reference.
class RefCountedStreamToDisposableStreamWrapper : public rtc::StreamInterface, public sigslot::has_slots<> {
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
    void OnStreamEvent(rtc::StreamInterface*, int events, int error) { SignalEvent(this, events, error); }

    rtc::scoped_refptr<ConnectStreamInterface> stream_;
};
