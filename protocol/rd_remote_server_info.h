#pragma once

#include <cstdint>
#include <mutex>

// The remote peer's kind and capabilities, as a protocol client learnt them.
struct _RDRemoteServerInfo {
    uint32_t osKind = 0;  // 0 unknown, 1 Windows, 2 macOS, 3 the host's third platform
    uint32_t protocolKind = 0;
    uint32_t appleFlag = 0;
    uint32_t hostOptionValue = 0;
    uint32_t capabilityBits = 0;  // 0x20 resolution changes, 0x40 asks its user, ...

    friend bool operator==(const _RDRemoteServerInfo&, const _RDRemoteServerInfo&) = default;
};

namespace vopa {

// The record as a client publishes it: written whole on the pump thread and
// read whole from any thread, never half of one and half of the next.
class PublishedServerInfo {
public:
    explicit PublishedServerInfo(const _RDRemoteServerInfo& initial) : info_(initial) {}

    void Publish(const _RDRemoteServerInfo& info) {
        std::lock_guard lock(mutex_);
        info_ = info;
    }
    _RDRemoteServerInfo Get() const {
        std::lock_guard lock(mutex_);
        return info_;
    }

private:
    mutable std::mutex mutex_;
    _RDRemoteServerInfo info_;
};

}  // namespace vopa
