/*
 * Listens to a key mapper in tests and collects its key events and timer requests until the test
 * takes them. For a timer, the mapper emits a request, the recorder writes an id into it, and a
 * later cancel request or the expiry removes the entry again. The mapper is held by reference and
 * called on expiry, so it must outlive the recorder's timers.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/task/thread_runner.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"
#include "session/keys/key_mapper.h"

namespace vopa::testing {

inline KeyMapper::KeyEvent KeyDown(int32_t rdk, int32_t scanCode = -1) { return {rdk, 0, true, scanCode}; }
inline KeyMapper::KeyEvent KeyUp(int32_t rdk, int32_t scanCode = -1) { return {rdk, 0, false, scanCode}; }

// Records what a key mapper sends and the timers it asks for. Given a runner,
// it also runs the timers there, as a session does: each expires through
// OnTimerExpired after its delay unless it was cancelled first.
class KeyMapperRecorder {
public:
    explicit KeyMapperRecorder(KeyMapper& mapper, ThreadRunner* timerRunner = nullptr)
        : mapper_(mapper), timerRunner_(timerRunner) {
        keyConnection_ = mapper.SignalKeyEvent.connect(
            [this](KeyMapper&, const KeyMapper::KeyEvent& event) { keys_.push_back(event); });
        timerConnection_ = mapper.SignalTimerInfo.connect([this](KeyMapper&, KeyMapper::TimerInfo& info) {
            // The request is a reference, so this hands the id back to the mapper. It comes before
            // the copy below so that the recorded request has the id too.
            if (info.schedule) info.timerId = Schedule(info.delayMs);
            timerRequests_.push_back(info);
            // An id that is not held, as when there is no runner, is passed over.
            if (!info.schedule) timers_.erase(info.timerId);
        });
    }
    ~KeyMapperRecorder() {
        // The slots capture `this` and must not be called once the recorder is gone.
        keyConnection_.disconnect();
        timerConnection_.disconnect();
    }
    KeyMapperRecorder(const KeyMapperRecorder&) = delete;
    KeyMapperRecorder& operator=(const KeyMapperRecorder&) = delete;

    // The keys sent since the last call.
    std::vector<KeyMapper::KeyEvent> TakeKeys() { return std::exchange(keys_, {}); }
    std::vector<KeyMapper::TimerInfo> TakeTimerRequests() { return std::exchange(timerRequests_, {}); }
    // Stays 0 without a runner, since Schedule then returns before it adds an entry.
    std::size_t PendingTimers() const { return timers_.size(); }

private:
    KeyMapper::TimerId Schedule(uint32_t delayMs) {
        // Ids count up from 1, so none is null or used twice; the pointer is only a label and is
        // not dereferenced here.
        auto* id = reinterpret_cast<KeyMapper::TimerId>(++lastTimer_);
        if (!timerRunner_) return id;
        auto& runner = timers_[id];
        runner = std::make_unique<TrackedRunner>(timerRunner_);
        runner->RunAsync(
            [this, id] {
                // Removed before the mapper is told, so that the expired timer no longer counts as
                // pending during the call.
                timers_.erase(id);
                mapper_.OnTimerExpired(id);
            },
            TimeVal::FromMilliseconds(delayMs));
        return id;
    }

    KeyMapper& mapper_;
    ThreadRunner* timerRunner_;
    std::vector<KeyMapper::KeyEvent> keys_;
    std::vector<KeyMapper::TimerInfo> timerRequests_;
    std::map<KeyMapper::TimerId, std::unique_ptr<TrackedRunner>> timers_;
    uintptr_t lastTimer_ = 0;
    signals::connection keyConnection_;
    signals::connection timerConnection_;
};

}  // namespace vopa::testing
