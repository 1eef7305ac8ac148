#pragma once

#include <algorithm>
#include <string>

#include "peer/connect_stream_interface.h"
#include "rtc_base/ref_counted_object.h"

namespace vopa::testing {

// A byte stream in memory: keeps what is written, hands out `incoming`,
// and counts its closes. Close reports nothing; EmitClose raises the close
// event the way a data channel does when its peer ends it.
class FakeConnectStream : public ConnectStreamInterface {
public:
    static rtc::scoped_refptr<FakeConnectStream> Create() {
        return rtc::scoped_refptr<FakeConnectStream>(new rtc::RefCountedObject<FakeConnectStream>());
    }

    rtc::StreamState GetState() const override { return state; }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int*) override {
        if (state == rtc::SS_CLOSED) return rtc::SR_EOS;
        if (incoming.empty()) return rtc::SR_BLOCK;
        const size_t count = std::min(length, incoming.size());
        incoming.copy(static_cast<char*>(buffer), count);
        incoming.erase(0, count);
        if (read) *read = count;
        return rtc::SR_SUCCESS;
    }
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int*) override {
        if (state == rtc::SS_CLOSED) return rtc::SR_EOS;
        written_.append(static_cast<const char*>(data), length);
        if (written) *written = length;
        return rtc::SR_SUCCESS;
    }
    void Close() override {
        state = rtc::SS_CLOSED;
        ++closeCount;
    }
    void EmitClose(int error = 0) {
        state = rtc::SS_CLOSED;
        SignalEvent(this, rtc::SE_CLOSE, error);
    }
    const std::string& written() const { return written_; }

    ~FakeConnectStream() override {
        if (destroyed) *destroyed = true;
    }

    rtc::StreamState state = rtc::SS_OPEN;
    bool* destroyed = nullptr;  // set on destruction
    std::string incoming;
    int closeCount = 0;

protected:
    FakeConnectStream() = default;

private:
    std::string written_;
};

}  // namespace vopa::testing
