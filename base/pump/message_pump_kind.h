#pragma once

#include <cstdint>

namespace vopa {

// The three pumps a session can run on.
enum class MessagePumpKind {
    Rtc,              // the cloud client's signalling rtc::Thread, shared
    RtcWithLibevent,  // an rtc::Thread of the session's own that also serves libevent
    Libevent,         // a libevent loop on a thread of the session's own
};

// Corran through the cloud service (connection type 1) shares the signalling
// thread; Corran over any other connection type, the unchosen one included,
// is direct and gets its own rtc::Thread with libevent, the event base its
// chain needs; every other protocol gets a libevent loop.
MessagePumpKind ChooseMessagePumpKind(int32_t protocolTypeCode, int32_t connectionTypeCode);

}  // namespace vopa
