#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "base/signals/signal.h"

namespace vopa {

// A value that arrives once, for any number of listeners on any thread.
template <typename T>
class Promise {
public:
    // Stores the value and calls every listener with it; false (nothing
    // done) when a value was set before.
    bool Set(T value) {
        {
            std::lock_guard lock(mutex_);
            if (value_) return false;
            value_ = std::move(value);
        }
        resolved_(*value_);
        return true;
    }

    // Calls `listener` with the value: at once when it is set, else when it
    // is. The connection ends the wait; it is empty when the call was at once.
    template <typename Listener>
    signals::connection Then(Listener listener) {
        std::unique_lock lock(mutex_);
        if (!value_) return resolved_.connect(std::move(listener));
        lock.unlock();
        listener(*value_);
        return {};
    }

    bool IsSet() const {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

private:
    mutable std::mutex mutex_;
    // Written once, under the lock; read afterwards without it.
    std::optional<T> value_;
    signals::signal<void(const T&)> resolved_;
};

}  // namespace vopa
