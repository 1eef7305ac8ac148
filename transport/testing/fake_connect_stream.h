/*
 * An in-memory stream for tests: reads drain a string that the test fills, and writes append to
 * another until the allowed room is used up.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "peer/connect_stream_interface.h"

namespace vopa::transport::testing {

// A stream that takes at most `writeRoom` bytes and hands out `readable`.
class FakeConnectStream : public ConnectStreamInterface {
public:
    rtc::StreamState GetState() const override { return rtc::SS_OPEN; }
    rtc::StreamResult Read(void* buffer, size_t length, size_t* read, int* /*error*/) override {
        // An empty string means no data yet, not end of stream, and `*read` is left unset.
        if (readable.empty()) return rtc::SR_BLOCK;
        *read = std::min(length, readable.size());
        readable.copy(static_cast<char*>(buffer), *read);
        readable.erase(0, *read);
        return rtc::SR_SUCCESS;
    }
    rtc::StreamResult Write(const void* data, size_t length, size_t* written, int* /*error*/) override {
        if (writeRoom == 0) return rtc::SR_BLOCK;
        *written = std::min(length, writeRoom);
        sent.append(static_cast<const char*>(data), *written);
        // Room shrinks with each write: with 3 left, a write of 5 takes 3 and the next one blocks.
        writeRoom -= *written;
        return rtc::SR_SUCCESS;
    }
    void Close() override { ++closes; }

    std::string readable;
    std::string sent;
    size_t writeRoom = SIZE_MAX;
    int closes = 0;
};

}  // namespace vopa::transport::testing
