#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/rtc/rtc_message_data.h"
#include "platform/rtc/rtc_message_handler.h"

namespace rtc {
class Thread;
}

// Carries closures to one rtc::Thread as messages of its own, in posting
// order. Each closure travels in a RunMessage carrier; the runner counts the
// carriers that exist, so that unbinding can wait for closures that are
// running on the old thread or being sent to it.
class RtcThreadRunner : public vopa::platform::RtcMessageHandler {
public:
    // Base of every carrier: it runs the closure and, when destroyed (run or
    // discarded unrun), takes itself off the runner's count.
    class RunMessageBase : public vopa::platform::RtcMessageData {
    public:
        ~RunMessageBase() override { inFlight_->fetch_sub(1); }
        virtual void Run() = 0;

    protected:
        explicit RunMessageBase(const RtcThreadRunner& runner) : inFlight_(runner.inFlight_) {
            inFlight_->fetch_add(1);
        }

    private:
        // Shared, so a carrier that outlives its runner (it was running when
        // the runner went) still counts down safely.
        const std::shared_ptr<std::atomic<uint32_t>> inFlight_;
    };

    template <typename F>
    class RunMessage : public RunMessageBase {
    public:
        RunMessage(const RtcThreadRunner& runner, F closure) : RunMessageBase(runner), closure_(std::move(closure)) {}
        void Run() override { closure_(); }

    private:
        F closure_;
    };

    explicit RtcThreadRunner(rtc::Thread* thread = nullptr);
    RtcThreadRunner(const RtcThreadRunner&) = delete;
    RtcThreadRunner& operator=(const RtcThreadRunner&) = delete;
    // Unbinds as SetThread does.
    ~RtcThreadRunner() override;

    // Unbinds from the current thread and binds to `thread` (none when null).
    // Unbinding discards the closures still queued there, then, from any
    // other thread, waits up to about 500 ms while closures run there or are
    // being sent to it and that thread is not quitting; an rtc::Thread caller
    // keeps processing its own messages meanwhile, so a closure that sends to
    // it cannot deadlock.
    void SetThread(rtc::Thread* thread);
    rtc::Thread* thread() const { return thread_; }

    // Queues `closure` to run on the thread after `delayMs`; returns at once.
    // Without a bound thread the closure is destroyed unrun.
    template <typename F>
    void Post(F closure, uint32_t delayMs = 0) {
        PostCarrier(std::make_unique<RunMessage<F>>(*this, std::move(closure)), delayMs);
    }

    // Runs `closure` on the thread and returns after it ran; on the thread
    // itself it runs inline. False when it did not run: no thread is bound,
    // or the thread is quitting.
    template <typename F>
    bool Send(F closure) {
        bool ran = false;
        auto marked = [&closure, &ran] {
            closure();
            ran = true;
        };
        SendCarrier(std::make_unique<RunMessage<decltype(marked)>>(*this, std::move(marked)));
        return ran;
    }

    // Discards every closure still queued for this runner on its thread.
    void Clear();

    // Carriers created and not yet destroyed.
    uint32_t InFlight() const { return *inFlight_; }

    void OnMessage(vopa::platform::RtcMessage& message) override;

private:
    void PostCarrier(std::unique_ptr<RunMessageBase> carrier, uint32_t delayMs);
    void SendCarrier(std::unique_ptr<RunMessageBase> carrier);
    void WaitForRunningClosures(rtc::Thread& old) const;

    std::atomic<rtc::Thread*> thread_{nullptr};
    std::atomic<uint32_t> lastId_{0};
    const std::shared_ptr<std::atomic<uint32_t>> inFlight_ = std::make_shared<std::atomic<uint32_t>>(0);
};
