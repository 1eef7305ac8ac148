#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace signals {

// Handle of one signal target. Copies share the same state. Dropping a
// handle does not disconnect: the target stays connected until someone
// clears its flag (its owner's SignalConnections, or the signal's destructor).
class connection {
public:
    // Shared by the handle copies, the signal's target lists and the
    // emissions visiting the target.
    struct data {
        // Cleared once, never set again; a cleared target is never called again.
        std::atomic<bool> connected{true};
        // Emitters that have entered the call protocol and not yet left it.
        std::atomic<int32_t> in_flight{0};
    };

    connection() = default;
    explicit connection(std::shared_ptr<data> state) : state_(std::move(state)) {}

    // An empty handle counts as disconnected.
    bool connected() const { return state_ && state_->connected.load(); }
    int32_t in_flight() const { return state_ ? state_->in_flight.load() : 0; }

    // No call through the connection starts after this returns; a call that is
    // already running goes on. Callable from any thread, also from a target.
    void disconnect() const {
        if (state_) state_->connected.exchange(false);
    }

    // Returns once no call through the connection is running. Never call it
    // from inside such a call: its own count would never reach zero.
    void wait_until_idle() const;

    const std::shared_ptr<data>& state() const { return state_; }

private:
    std::shared_ptr<data> state_;
};

inline void connection::wait_until_idle() const {
    if (!state_) return;
    while (state_->in_flight.load() > 0) std::this_thread::yield();
}

}  // namespace signals
