#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/signals/signal_connection.h"

namespace signals {

template <typename Signature>
class signal;

// A thread-safe signal. Emitting calls every connected target on the
// emitting thread, in connection order, with no lock held, so a target may
// connect, emit again or disconnect. Target lists are copy-on-write: an
// emission keeps the list it started with.
template <typename... Args>
class signal<void(Args...)> {
public:
    using slot_type = std::function<void(Args...)>;

    signal() = default;
    signal(const signal&) = delete;
    signal& operator=(const signal&) = delete;

    // Disconnects every target and returns only after calls still running
    // through them on other threads have returned. Never destroy a signal
    // from inside one of its own targets.
    ~signal();

    // The new target receives emissions that start after this returns.
    connection connect(slot_type fn);

    // Every target gets the arguments as lvalues, so each by-value parameter
    // is a fresh copy per target and a non-const reference is shared along
    // the list. An exception from a target stops the emission and reaches
    // the emitter.
    template <typename... CallArgs>
    void operator()(CallArgs&&... args) const;

    // Whether an emission starting now would reach at least one target, so
    // that an emitter can skip building what nobody would receive.
    bool has_targets() const;

private:
    struct connection_target {
        std::shared_ptr<connection::data> state;
        slot_type fn;
    };
    using target_list = std::vector<connection_target>;

    // Keeps a target's in-flight count raised for one visit, also when the
    // target throws.
    class in_flight_guard {
    public:
        explicit in_flight_guard(connection::data& state) : state_(state) { state_.in_flight.fetch_add(1); }
        ~in_flight_guard() { state_.in_flight.fetch_sub(1); }
        in_flight_guard(const in_flight_guard&) = delete;
        in_flight_guard& operator=(const in_flight_guard&) = delete;

    private:
        connection::data& state_;
    };

    std::shared_ptr<const target_list> snapshot() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const target_list> targets_;
};

template <typename... Args>
signal<void(Args...)>::~signal() {
    std::shared_ptr<const target_list> taken;
    {
        std::lock_guard lock(mutex_);
        taken = std::move(targets_);
    }
    if (!taken) return;
    // Every flag is cleared before the first wait, so an emission that is
    // running goes on to no further target while the first one is waited for.
    for (const auto& target : *taken) connection(target.state).disconnect();
    for (const auto& target : *taken) connection(target.state).wait_until_idle();
}

template <typename... Args>
connection signal<void(Args...)>::connect(slot_type fn) {
    auto state = std::make_shared<connection::data>();
    auto next = std::make_shared<target_list>();
    std::lock_guard lock(mutex_);
    if (targets_) {
        next->reserve(targets_->size() + 1);
        for (const auto& target : *targets_) {
            if (target.state && target.state->connected.load()) next->push_back(target);
        }
    }
    next->push_back({state, std::move(fn)});
    targets_ = std::move(next);
    return connection(std::move(state));
}

template <typename... Args>
bool signal<void(Args...)>::has_targets() const {
    const auto targets = snapshot();
    if (!targets) return false;
    for (const auto& target : *targets) {
        if (target.state && target.state->connected.load()) return true;
    }
    return false;
}

template <typename... Args>
template <typename... CallArgs>
void signal<void(Args...)>::operator()(CallArgs&&... args) const {
    const auto targets = snapshot();
    if (!targets) return;
    for (const auto& target : *targets) {
        // No copy: the snapshot keeps the state alive.
        auto* const state = target.state.get();
        if (!state || !state->connected.load()) continue;
        const in_flight_guard guard(*state);
        // Read again after raising the count: a disconnection that waits has
        // either seen this call coming or made it skip.
        if (state->connected.load()) target.fn(args...);
    }
}

}  // namespace signals
