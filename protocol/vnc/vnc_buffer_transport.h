#pragma once

// Test support (header only): a transport whose buffers a test fills and
// reads, for handing a protocol client bytes in passes of its choosing.

#include <event2/buffer.h>

#include <string>

#include "transport/transport_base.h"

namespace vopa::testing {

class VncBufferTransport : public TransportBase {
public:
    VncBufferTransport() = default;
    ~VncBufferTransport() override {
        evbuffer_free(input);
        evbuffer_free(output);
    }

    void Connect() override {}
    void Disconnect() override {}
    void GetBuffers(evbuffer** in, evbuffer** out) override {
        *in = input;
        *out = output;
    }
    int GetTypeId() override { return kTcpTransportId; }

    void Add(const std::string& bytes) { evbuffer_add(input, bytes.data(), bytes.size()); }
    std::string TakeOutput() {
        std::string bytes(evbuffer_get_length(output), '\0');
        evbuffer_remove(output, bytes.data(), bytes.size());
        return bytes;
    }

    evbuffer* const input = evbuffer_new();
    evbuffer* const output = evbuffer_new();
};

}  // namespace vopa::testing
