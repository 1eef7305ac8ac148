#pragma once

// Message-handler calls on an rtc::Thread, with the behaviour of the
// Post/PostDelayed/Send/Clear calls older WebRTC releases had:
// - messages posted without delay run in posting order; delayed ones once
//   their delay has passed, equal due times in posting order;
// - RtcSend runs the handler on the thread and returns afterwards; on that
//   thread itself it runs inline, ahead of anything queued;
// - a cleared message never runs and its data is destroyed by RtcClear;
// - a thread that is quitting drops what is posted to it, data included.

#include <cstdint>
#include <memory>

#include "platform/rtc/rtc_message_handler.h"

namespace rtc {
class Thread;
}

namespace vopa::platform {

void RtcPost(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId = 0,
             std::unique_ptr<RtcMessageData> data = nullptr);

void RtcPostDelayed(rtc::Thread& thread, int delayMs, RtcMessageHandler& handler,
                    uint32_t messageId = 0, std::unique_ptr<RtcMessageData> data = nullptr);

// Not clearable: it has run by the time it returns. Like a blocking call,
// it returns without running when the thread is quitting.
void RtcSend(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId = 0,
             std::unique_ptr<RtcMessageData> data = nullptr);

// Cancels the messages posted to `thread` for `handler` with `messageId`,
// or with any id for MQID_ANY.
void RtcClear(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId = MQID_ANY);

}  // namespace vopa::platform
