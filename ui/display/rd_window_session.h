#pragma once

#include <memory>
#include <string>

namespace vopa {

class RDClientEvents;
class RDPointer;

// What a display window asks of its session beyond the session's state
// block: the session controller hands each window its session through this.
class RDWindowSession {
public:
    virtual ~RDWindowSession() = default;

    // The session manager reports the connection up.
    virtual bool IsConnected() const = 0;
    // Makes the protocol client, whose events the window then follows.
    virtual void EnsureProtocolInitialized() = 0;
    virtual RDClientEvents& events() = 0;
    // The remote pointer image of `id`; empty when the session holds none.
    virtual std::shared_ptr<RDPointer> FindPointer(const std::string& id) = 0;
};

}  // namespace vopa
