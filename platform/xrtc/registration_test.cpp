// Callback registrations: a released registration is never called again,
// and a release that races a running call waits for it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/xrtc/registration.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::xrtc {
namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// A flag one thread raises and another waits for, with a bound.
class Flag {
public:
    void Raise() {
        std::lock_guard lock(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    // Returns false on timeout. The predicate makes a Raise that came before the Wait count as
    // well.
    bool Wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLimit, [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

struct Calls {
    std::atomic<int> count{0};
};

void Count(void* context, int) { ++static_cast<Calls*>(context)->count; }

// The parameter picks who owns the registration: true for the slot, false for the caller.
class RegistrationTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs after the test body has destroyed its slot and locals, so a leaked reference shows up
    // as a count above zero.
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
    bool keeps() const { return GetParam(); }
};

TEST_P(RegistrationTest, EndedRegistrationIsNeverCalled) {
    Calls calls;
    {
        CallbackSlot<int> slot(keeps());
        void* registration = slot.Register(&calls, &Count);
        // A kept registration is returned without a reference for the caller, so one is added to
        // balance the Release below. The slot's own reference then goes with Clear.
        if (keeps()) XRTC_Object_AddRef(registration);
        slot.Invoke(1);
        XRTC_Object_Release(registration);
        if (keeps()) slot.state()->Clear();
        slot.Invoke(2);
        EXPECT_FALSE(slot.HasRegistration());
    }
    EXPECT_EQ(calls.count, 1);
}

TEST_P(RegistrationTest, ReplacedRegistrationIsNeverCalled) {
    Calls first;
    Calls second;
    CallbackSlot<int> slot(keeps());
    void* earlier = slot.Register(&first, &Count);
    void* later = slot.Register(&second, &Count);
    slot.Invoke(1);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 1);
    // The caller still owns the replaced registration as well as the current one, so both are
    // released. In the other mode Register has dropped the first and the slot's destructor drops
    // the second.
    if (!keeps()) {
        XRTC_Object_Release(earlier);
        XRTC_Object_Release(later);
    }
}

TEST_P(RegistrationTest, EndingWaitsForTheRunningCall) {
    struct Context {
        Flag entered;
        Flag releasing;
        std::atomic<bool> finished{false};
    } context;
    CallbackSlot<int> slot(keeps());
    void* registration = slot.Register(&context, [](void* raw, int) {
        auto& running = *static_cast<Context*>(raw);
        running.entered.Raise();
        // Holds the call open until the main thread is about to release, so that the two overlap.
        running.releasing.Wait();
        // Give a release that does not wait every chance to return first.
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        running.finished = true;
    });
    std::thread library([&] { slot.Invoke(0); });
    // Once this flag is up the call has been entered, so the ending below has something to wait
    // for.
    ASSERT_TRUE(context.entered.Wait());
    context.releasing.Raise();
    if (keeps()) {
        slot.state()->Clear();
    } else {
        XRTC_Object_Release(registration);
    }
    // Set as the callback's last step, so it is true here only if the ending waited for that call.
    EXPECT_TRUE(context.finished);
    library.join();
}

TEST_P(RegistrationTest, ReleaseFromInsideItsOwnCallFinishesThatCall) {
    struct Context {
        CallbackSlot<int>* slot;
        void* registration;
        bool keeps;
        int calls = 0;
    };
    CallbackSlot<int> slot(keeps());
    // The handle is filled in after Register returns, before the thread that reads it starts.
    Context context{&slot, nullptr, keeps()};
    context.registration = slot.Register(&context, [](void* raw, int) {
        auto& self = *static_cast<Context*>(raw);
        ++self.calls;
        if (self.keeps) {
            self.slot->state()->Clear();
        } else {
            XRTC_Object_Release(self.registration);
        }
        ++self.calls;
    });
    std::thread library([&] {
        slot.Invoke(0);
        slot.Invoke(0);
    });
    library.join();
    // The first Invoke counts once before the release and once after it. The second finds an empty
    // slot, so the sum is 2 and not 4.
    EXPECT_EQ(context.calls, 2);
}

INSTANTIATE_TEST_SUITE_P(KeptAndCallerOwned, RegistrationTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "KeptBySlot" : "OwnedByCaller"; });

}  // namespace
}  // namespace vopa::platform::xrtc
