#pragma once

#include <event2/buffer.h>

#include <memory>

namespace vopa::transport::testing {

struct EvBufferFree {
    void operator()(evbuffer* buffer) const { evbuffer_free(buffer); }
};

// An evbuffer that the test owns: OwnedEvBuffer buffer{evbuffer_new()}.
using OwnedEvBuffer = std::unique_ptr<evbuffer, EvBufferFree>;

}  // namespace vopa::transport::testing
