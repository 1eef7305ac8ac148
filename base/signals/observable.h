#pragma once

#include <concepts>
#include <mutex>
#include <optional>

#include "base/signals/signal.h"

namespace vopa {

// A state value that others can watch. `changed` is emitted after every Set
// that changed the value (for types with ==), or after every Set (for record
// types without it), on the setting thread and with no lock held.
template <typename T>
class Observable {
public:
    Observable() : value_() {}
    explicit Observable(const T& initial) : value_(initial) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    // `changed` goes first: it waits for subscriber calls still running, so
    // the value is never destroyed under one. Never destroy an observable
    // from inside one of its own subscribers.
    virtual ~Observable() = default;

    void Set(const T& value);
    // The reference is to the held value: read it only where no other thread sets it.
    const T& operator=(const T& value) {
        Set(value);
        return value_;
    }
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Changes the held value in place under the lock. When `change` returns
    // true, emits the value as it came out, equal to the old one or not:
    // for owners whose subscribers must hear of every such change.
    template <typename F>
    void Update(F&& change);

private:
    T value_;
    mutable std::mutex mutex_;

public:
    // Declared last so that it is destroyed first. Subscribers get the
    // caller's object, not the stored copy.
    signals::signal<void(const T&)> changed;
};

template <typename T>
void Observable<T>::Set(const T& value) {
    {
        std::lock_guard lock(mutex_);
        if constexpr (std::equality_comparable<T>) {
            if (value_ == value) return;
        }
        value_ = value;
    }
    changed(value);
}

template <typename T>
template <typename F>
void Observable<T>::Update(F&& change) {
    std::optional<T> emitted;
    {
        std::lock_guard lock(mutex_);
        if (change(value_)) emitted = value_;
    }
    if (emitted) changed(*emitted);
}

}  // namespace vopa
