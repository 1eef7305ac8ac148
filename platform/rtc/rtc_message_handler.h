#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtc/rtc_message.h"

namespace rtc {
class Thread;
}

namespace vopa::platform {

class RtcPendingMessages;

// Receives messages posted with RtcPost, RtcPostDelayed and RtcSend: the
// message-handler style of older WebRTC releases, carried by the task API of
// rtc::Thread. Destroying a handler clears its messages on every thread, so
// none is delivered afterwards; destroy it on the thread its messages run on,
// or once none can be running.
class RtcMessageHandler {
public:
    RtcMessageHandler(const RtcMessageHandler&) = delete;
    RtcMessageHandler& operator=(const RtcMessageHandler&) = delete;
    virtual ~RtcMessageHandler();

    // Called on the thread the message was posted or sent to.
    virtual void OnMessage(RtcMessage& message) = 0;

protected:
    RtcMessageHandler();

private:
    friend void RtcPost(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId,
                        std::unique_ptr<RtcMessageData> data);
    friend void RtcPostDelayed(rtc::Thread& thread, int delayMs, RtcMessageHandler& handler,
                               uint32_t messageId, std::unique_ptr<RtcMessageData> data);
    friend void RtcClear(rtc::Thread& thread, RtcMessageHandler& handler, uint32_t messageId);

    const std::shared_ptr<RtcPendingMessages> pending_;
};

}  // namespace vopa::platform
