#pragma once

#include <cstdint>

namespace vopa {

// The three pumps a session can run on.
enum class MessagePumpKind {
    Rtc,              // the cloud client's signalling rtc::Thread, shared
    RtcWithLibevent,  // an rtc::Thread of the session's own that also serves libevent
    Libevent,         // a libevent loop on a thread of the session's own
};

// Corran through the cloud service shares the signalling thread; Corran over
// a direct connection gets its own rtc::Thread with libevent; every other
// protocol gets a libevent loop.
MessagePumpKind ChooseMessagePumpKind(int32_t protocolTypeCode, int32_t connectionTypeCode);

}  // namespace vopa
