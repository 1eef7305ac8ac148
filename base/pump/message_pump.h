#pragma once

#include <cstdint>
#include <memory>

#include "base/pump/mesg.h"
#include "base/pump/message_handler.h"
#include "base/pump/message_pump_async_runner_handler.h"
#include "base/task/thread_runner.h"
#include "base/time/time_val.h"

struct event_base;

// The thread a session does its protocol and transport work on: a task
// runner that also delivers messages to handlers, starts and stops
// explicitly, and may offer a libevent loop for the session's sockets.
class MessagePump : public vopa::ThreadRunner {
public:
    // Runs `task` on the pump thread, in turn with the messages posted, once
    // the delay has passed, counted in whole milliseconds. Here it is posted
    // as a closure message to the embedded handler.
    void RunAsync(Task task, const vopa::TimeVal& delay = {}) override;
    // TryRunSync without its result.
    void RunSync(Task task) override;
    bool IsCurrentThread() const override { return IsPumpThread(); }

    virtual void Start() = 0;
    // Delivers `message` to `handler` on the pump thread once `delayMs` has
    // passed, counted from `timeBase` when given, else from now.
    virtual void PostDelayed(MessageHandler* handler, std::unique_ptr<Mesg> message, uint32_t delayMs,
                             const vopa::TimeVal* timeBase = nullptr) = 0;
    // Runs the loop on the calling thread until quit.
    virtual void Run() = 0;
    // Stops serving and, where possible, waits for the pump thread to end.
    virtual void Quit() = 0;
    virtual bool IsPumpThread() const = 0;
    virtual bool IsRunning() const = 0;
    // The loop the session's sockets and timers go on; null for pumps without one.
    virtual event_base* GetEventBase() = 0;

    // Runs `task` on the pump thread (inline when already there) and waits
    // for it. False when it did not run: the pump was not running, or it
    // stopped and discarded the task before its turn came.
    [[nodiscard]] bool TryRunSync(Task task);

    // Takes MessagePumpAsyncRunner messages and runs them.
    MessageHandler* AsyncHandler() { return &asyncHandler_; }

protected:
    // RunAsync's delay in the whole milliseconds PostDelayed counts.
    static uint32_t DelayMilliseconds(const vopa::TimeVal& delay);

private:
    MessagePumpAsyncRunnerHandler asyncHandler_;
};
