#include "base/rtc/rtc_thread_runner.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "platform/rtc/rtc_messages.h"
#include "rtc_base/thread.h"

namespace {

constexpr int kWaitRounds = 100;
constexpr int kWaitRoundMs = 5;

}  // namespace

RtcThreadRunner::RtcThreadRunner(rtc::Thread* thread) : thread_(thread) {}

RtcThreadRunner::~RtcThreadRunner() { SetThread(nullptr); }

void RtcThreadRunner::SetThread(rtc::Thread* thread) {
    // Unbound while the old thread is let go: a post racing with this is
    // dropped rather than left behind there, and does not count as running.
    if (rtc::Thread* old = thread_.exchange(nullptr)) {
        vopa::platform::RtcClear(*old, *this);
        WaitForRunningClosures(*old);
    }
    thread_ = thread;
}

void RtcThreadRunner::WaitForRunningClosures(rtc::Thread& old) const {
    rtc::Thread* caller = rtc::Thread::Current();
    // What runs on the old thread then is below us on this very stack.
    if (caller == &old) return;
    for (int round = 0; round < kWaitRounds && *inFlight_ != 0 && !old.IsQuitting(); ++round) {
        if (caller != nullptr) {
            caller->ProcessMessages(kWaitRoundMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitRoundMs));
        }
    }
}

void RtcThreadRunner::Clear() {
    if (rtc::Thread* thread = thread_) vopa::platform::RtcClear(*thread, *this);
}

void RtcThreadRunner::PostCarrier(std::unique_ptr<RunMessageBase> carrier, uint32_t delayMs) {
    rtc::Thread* thread = thread_;
    if (thread == nullptr) return;
    const uint32_t id = ++lastId_;
    if (delayMs == 0) {
        vopa::platform::RtcPost(*thread, *this, id, std::move(carrier));
    } else {
        const int ms = static_cast<int>(std::min<uint32_t>(delayMs, std::numeric_limits<int>::max()));
        vopa::platform::RtcPostDelayed(*thread, ms, *this, id, std::move(carrier));
    }
}

void RtcThreadRunner::SendCarrier(std::unique_ptr<RunMessageBase> carrier) {
    if (rtc::Thread* thread = thread_) vopa::platform::RtcSend(*thread, *this, 0, std::move(carrier));
}

void RtcThreadRunner::OnMessage(vopa::platform::RtcMessage& message) {
    // The closure may destroy this runner: touch nothing of it afterwards.
    const std::unique_ptr<vopa::platform::RtcMessageData> carrier = std::move(message.data);
    static_cast<RunMessageBase&>(*carrier).Run();
}
