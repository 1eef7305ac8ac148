/*
 * Builds the pump for the chosen kind, starts it in the constructor and ends it through Stop or,
 * failing that, the destructor. The two rtc kinds also keep a typed pointer to the same object
 * beside the owning one.
 */
#include "session/session_pump.h"

#include <utility>

#include "base/pump/message_pump_libevent.h"
#include "base/rtc/message_pump_rtc.h"
#include "base/rtc/message_pump_rtc_with_libevent.h"

namespace vopa {

SessionPump::SessionPump(MessagePumpKind kind, const std::shared_ptr<LogComponent>& parentLog,
                         rtc::Thread* signalingThread)
    : kind_(kind) {
    switch (kind) {
        case MessagePumpKind::Rtc: {
            auto shared = std::make_unique<MessagePumpRtc>();
            shared->SetThread(signalingThread);
            // Taken before the move, which empties the local owner.
            rtcPump_ = shared.get();
            pump_ = std::move(shared);
            break;
        }
        case MessagePumpKind::RtcWithLibevent: {
            auto own = std::make_unique<MessagePumpRtcWithLibevent>();
            rtcPump_ = own.get();
            pump_ = std::move(own);
            break;
        }
        case MessagePumpKind::Libevent:
            pump_ = std::make_unique<MessagePumpLibevent>(parentLog);
            break;
    }
    pump_->Start();
}

SessionPump::~SessionPump() {
    if (!stopped_) pump_->Quit();
}

bool SessionPump::Stop(const std::function<void()>& teardown) {
    // The pump quits even when the teardown was not run; the caller learns of that from the
    // result.
    const bool ran = pump_->TryRunSync(teardown);
    pump_->Quit();
    stopped_ = true;
    return ran;
}

}  // namespace vopa
