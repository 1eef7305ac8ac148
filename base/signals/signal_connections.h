#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/signals/signal.h"
#include "base/task/thread_runner.h"
#include "base/time/time_val.h"

namespace vopa {

// The lifetime token of an object that subscribes to signals or posts work:
// its callbacks run only while the object lives, and destroying it revokes
// every connection it keeps. Callbacks either run on the emitting thread or
// are delivered as tasks on the owner's runner, optionally debounced.
//
// Add and DisconnectAll belong to the owner's thread; the wrappers may be
// called from any thread.
class SignalConnections {
public:
    struct ControlBlock {
        ControlBlock(std::string ownerName, ThreadRunner* ownerRunner)
            : runner(ownerRunner), name(std::move(ownerName)) {}
        // Waits for calls still running through whatever is still kept.
        ~ControlBlock() { DisconnectAll(true); }

        void DisconnectAll(bool wait);
        // True once the owner was destroyed, even while one of its running
        // callbacks still holds the block: nothing else of it may start then.
        bool OwnerGone() const { return ownerGone.load(); }
        // Returns once no other thread is posting a delivery to the runner.
        void WaitForPostsElsewhere() const;

        std::atomic<ThreadRunner*> runner;  // target of every asynchronous delivery
        std::vector<signals::connection> connections;
        const std::string name;
        std::atomic<bool> ownerGone{false};
        std::atomic<int> postsInProgress{0};
    };
    using Owner = std::weak_ptr<ControlBlock>;

    template <typename F>
    struct SameThreadWithLifetimeCheck;
    template <typename F>
    struct AsyncWithLifetimeCheck;
    template <typename F>
    struct AsyncDebouncedWithLifetimeCheck;
    template <typename F>
    struct AsyncDebouncedLifetimeCheckFromLastcall;

    // `runner` may be null for owners that only use same-thread callbacks, or
    // be set later with SetRunner, before the first asynchronous delivery.
    SignalConnections(std::string name, ThreadRunner* runner);
    SignalConnections(const SignalConnections&) = delete;
    SignalConnections& operator=(const SignalConnections&) = delete;
    // Does not wait for running callbacks, so an owner may be destroyed from
    // inside one of its own callbacks. It does wait for an asynchronous
    // wrapper that is posting on another thread: the runner, which may go
    // right after the owner, is not touched once the owner is gone.
    virtual ~SignalConnections();

    void SetRunner(ThreadRunner* runner) { block_->runner.store(runner); }
    const std::string& name() const { return block_->name; }

    // Keeps `connection` for revocation, unless it is already disconnected.
    void Add(signals::connection connection);
    // Revokes and forgets every kept connection. With `wait`, returns only
    // after every call running through them has returned; never wait from
    // inside such a call. Tasks that asynchronous wrappers posted earlier
    // still run while the owner lives.
    void DisconnectAll(bool wait);
    std::size_t ConnectionCount() const { return block_->connections.size(); }

    template <typename F>
    SameThreadWithLifetimeCheck<F> SameThread(F fn) const {
        return {std::move(fn), block_};
    }
    template <typename F>
    AsyncWithLifetimeCheck<F> Async(F fn, const TimeVal& delay = {}) const {
        return {std::move(fn), block_, delay};
    }
    // Delivers the first call of a burst, with its arguments, `delay` after
    // it; calls made while that delivery is pending are dropped.
    template <typename F>
    AsyncDebouncedWithLifetimeCheck<F> AsyncDebounced(F fn, const TimeVal& delay) const {
        return {std::move(fn), block_, delay, std::make_shared<std::atomic_flag>()};
    }
    // Delivers only the last call of a burst, `delay` after it.
    template <typename F>
    AsyncDebouncedLifetimeCheckFromLastcall<F> AsyncDebouncedFromLastCall(F fn, const TimeVal& delay) const {
        return {std::move(fn), block_, delay, std::make_shared<std::atomic<uint64_t>>(0)};
    }

    template <typename Signature, typename F>
    signals::connection ConnectSameThread(signals::signal<Signature>& signal, F fn) {
        return Keep(signal.connect(SameThread(std::move(fn))));
    }
    template <typename Signature, typename F>
    signals::connection ConnectAsync(signals::signal<Signature>& signal, F fn, const TimeVal& delay = {}) {
        return Keep(signal.connect(Async(std::move(fn), delay)));
    }
    template <typename Signature, typename F>
    signals::connection ConnectAsyncDebounced(signals::signal<Signature>& signal, F fn, const TimeVal& delay) {
        return Keep(signal.connect(AsyncDebounced(std::move(fn), delay)));
    }
    template <typename Signature, typename F>
    signals::connection ConnectAsyncDebouncedFromLastCall(signals::signal<Signature>& signal, F fn,
                                                          const TimeVal& delay) {
        return Keep(signal.connect(AsyncDebouncedFromLastCall(std::move(fn), delay)));
    }

private:
    signals::connection Keep(signals::connection connection) {
        Add(connection);
        return connection;
    }

    const std::shared_ptr<ControlBlock> block_;
};

namespace signal_connections_detail {

// The owner's block while it may still be called back; null once it is gone.
inline std::shared_ptr<SignalConnections::ControlBlock> LockLiveOwner(const SignalConnections::Owner& owner) {
    auto block = owner.lock();
    if (block && block->OwnerGone()) block.reset();
    return block;
}

// A post through an owner's block, counted while it lasts so that the
// owner's destructor can wait for it.
class PostInProgress {
public:
    explicit PostInProgress(SignalConnections::ControlBlock& block);
    PostInProgress(const PostInProgress&) = delete;
    PostInProgress& operator=(const PostInProgress&) = delete;
    ~PostInProgress();

private:
    SignalConnections::ControlBlock& block_;
};

// Posts `task` to the owner's runner unless the owner is gone; the task runs
// only if the owner still lives by then.
inline void PostWhileOwnerLives(const SignalConnections::Owner& owner, ThreadRunner::Task task, const TimeVal& delay) {
    const auto block = owner.lock();
    if (!block) return;
    // Counted before the check: a destructor that has not seen the count yet
    // set the flag before, so either this sees it or the destructor waits.
    const PostInProgress post(*block);
    if (block->OwnerGone()) return;
    block->runner.load()->RunAsyncTracked(std::move(task), owner, delay);
}

}  // namespace signal_connections_detail

template <typename F>
struct SignalConnections::SameThreadWithLifetimeCheck {
    F callable;
    Owner owner;

    // The owner's block is held for the call, so the owner's token outlives it.
    template <typename... Args>
    void operator()(Args&&... args) const {
        if (const auto block = signal_connections_detail::LockLiveOwner(owner)) callable(std::forward<Args>(args)...);
    }
};

template <typename F>
struct SignalConnections::AsyncWithLifetimeCheck {
    F callable;
    Owner owner;
    TimeVal delay;

    // Arguments are copied into the task: a reference parameter cannot hand a
    // result back to the emitter.
    template <typename... Args>
    void operator()(Args... args) const {
        signal_connections_detail::PostWhileOwnerLives(
            owner, [fn = callable, ... args = std::move(args)]() mutable { fn(args...); }, delay);
    }
};

template <typename F>
struct SignalConnections::AsyncDebouncedWithLifetimeCheck {
    F callable;
    Owner owner;
    TimeVal delay;
    std::shared_ptr<std::atomic_flag> pending;  // shared by every copy of the wrapper

    // Once the owner is gone nothing is posted again, so a flag left set then does no harm.
    template <typename... Args>
    void operator()(Args... args) const {
        if (pending->test_and_set()) return;
        signal_connections_detail::PostWhileOwnerLives(
            owner,
            [fn = callable, pending = pending, ... args = std::move(args)]() mutable {
                pending->clear();
                fn(args...);
            },
            delay);
    }
};

template <typename F>
struct SignalConnections::AsyncDebouncedLifetimeCheckFromLastcall {
    F callable;
    Owner owner;
    TimeVal delay;
    std::shared_ptr<std::atomic<uint64_t>> generation;  // shared by every copy of the wrapper

    void operator()() const {
        const uint64_t call = generation->fetch_add(1) + 1;
        signal_connections_detail::PostWhileOwnerLives(
            owner,
            [fn = callable, generation = generation, call] {
                if (generation->load() == call) fn();
            },
            delay);
    }
};

}  // namespace vopa
