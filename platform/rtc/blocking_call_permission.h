#pragma once

#include "rtc_base/thread.h"

namespace vopa::platform {

// libwebrtc restricts the signalling thread of each of its peer-connection
// factories to blocking calls into that factory's own threads. A thread that
// also drives another stack (an rtcv1 connection's thread making rtcv2
// connections) lets itself call `target` too; threads without such a
// restriction are left alone.
inline void PermitBlockingCallsTo(rtc::Thread& target) {
    rtc::Thread* const current = rtc::Thread::Current();
    if (current && !current->IsInvokeToThreadAllowed(&target)) current->AllowInvokesToThread(&target);
}

}  // namespace vopa::platform
