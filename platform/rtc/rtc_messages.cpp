/*
 * Turns handler messages into tasks of an rtc::Thread. Posting adds the message to the handler's
 * pending_ record and queues the task this returns, so that RtcClear can still cancel it; RtcSend
 * bypasses the record.
 */
#include "platform/rtc/rtc_messages.h"

#include <utility>

#include "api/units/time_delta.h"
#include "platform/rtc/rtc_pending_messages.h"
#include "rtc_base/thread.h"

namespace vopa::platform {

void RtcPost(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId,
             std::unique_ptr<RtcMessageData> data) {
    thread.PostTask(handler.pending_->Add(thread, messageId, std::move(data)));
}

void RtcPostDelayed(rtc::Thread& thread, int delayMs, RtcMessageHandler& handler, uint32_t messageId,
                    std::unique_ptr<RtcMessageData> data) {
    thread.PostDelayedTask(handler.pending_->Add(thread, messageId, std::move(data)),
                           webrtc::TimeDelta::Millis(delayMs));
}

void RtcSend(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId,
             std::unique_ptr<RtcMessageData> data) {
    RtcMessage message{&handler, messageId, std::move(data)};
    // The library's blocking call checks that the thread is not quitting.
    if (thread.IsQuitting()) return;
    // Capturing the local message by reference works because the call returns only after the
    // lambda has run; leftover data is then destroyed with the message.
    thread.BlockingCall([&] { handler.OnMessage(message); });
}

void RtcClear(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId) {
    handler.pending_->Clear(&thread, messageId);
}

}  // namespace vopa::platform
