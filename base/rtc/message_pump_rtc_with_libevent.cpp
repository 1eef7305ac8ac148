#include "base/rtc/message_pump_rtc_with_libevent.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "base/pump/libevent_setup.h"
#include "base/rtc/physical_socket_server_with_libevent.h"
#include "base/rtc/rtc_thread_with_libevent.h"
#include "platform/alternate_signal_stack.h"

namespace vopa {
namespace {

constexpr auto kThreadGrace = std::chrono::milliseconds(5000);

}  // namespace

MessagePumpRtcWithLibevent::MessagePumpRtcWithLibevent() {
    SetUpLibeventOnce();
    thread_ = std::make_unique<RtcThreadWithLibevent>(std::make_unique<PhysicalSocketServerWithLibevent>());
    SetThread(thread_.get());
}

MessagePumpRtcWithLibevent::~MessagePumpRtcWithLibevent() {
    SetThread(nullptr);
    auto dispose = [thread = std::move(thread_)]() mutable {
        std::this_thread::sleep_for(kThreadGrace);
        thread.reset();
    };
    try {
        std::thread(std::move(dispose)).detach();
    } catch (const std::system_error&) {
        // The rtc thread went with the closure that could not be started:
        // stopped and joined here after all.
    }
}

void MessagePumpRtcWithLibevent::Start() {
    if (started_.exchange(true)) return;
    thread_->Start();
    thread_->PostTask([] { platform::EnsureAlternateSignalStack(); });
}

void MessagePumpRtcWithLibevent::Quit() {
    if (!started_.exchange(true)) {
        // Nothing runs on the thread yet, so nothing can run the quit there;
        // and the pump is not to start any more.
        StopDelivering();
        return;
    }
    MessagePumpRtc::Quit();
    if (thread_->IsCurrent()) {
        // The thread cannot wait for itself; its loop ends after this message.
        thread_->Quit();
    } else {
        thread_->Stop();
    }
}

event_base* MessagePumpRtcWithLibevent::GetEventBase() { return thread_->server().base(); }

}  // namespace vopa
