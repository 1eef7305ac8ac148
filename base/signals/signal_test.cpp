/*
 * Pins down what signal promises while its target list changes: the order of calls, what a connect
 * or disconnect does to an emission under way, how arguments are passed, and what happens when a
 * target throws. Handles returned by connect are used to revoke targets and to look at their state
 * and in-flight count. The last two tests use threads to check that destroying a signal, or
 * disconnecting and then waiting, outlasts calls already running.
 */
#include "base/signals/signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/wait_for.h"

namespace signals {
namespace {

using vopa::platform::testing::WaitFor;

TEST(SignalTest, EmittingWithoutTargetsDoesNothing) {
    signal<void(int)> sig;
    sig(1);
}

TEST(SignalTest, HasTargetsCountsOnlyConnectedTargets) {
    signal<void(int)> sig;
    EXPECT_FALSE(sig.has_targets());
    const auto first = sig.connect([](int) {});
    EXPECT_TRUE(sig.has_targets());
    first.disconnect();
    EXPECT_FALSE(sig.has_targets());
}

TEST(SignalTest, TargetsRunInConnectionOrderAndLateConnectionsWaitForNextEmission) {
    signal<void(int)> sig;
    std::vector<std::string> calls;
    const auto record = [&](int value) { calls.push_back("same " + std::to_string(value)); };
    sig.connect(record);
    sig.connect(record);
    // Keeps the second emission from adding yet another target, so "late 2" appears exactly once.
    bool connectedLate = false;
    sig.connect([&](int value) {
        calls.push_back("connector " + std::to_string(value));
        if (!connectedLate) {
            connectedLate = true;
            // Joins the list during the emission of 1, which goes on over the targets it started
            // with; the first value this target sees is 2.
            sig.connect([&](int late) { calls.push_back("late " + std::to_string(late)); });
        }
    });

    sig(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"same 1", "same 1", "connector 1"}));
    calls.clear();
    sig(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"same 2", "same 2", "connector 2", "late 2"}));
}

TEST(SignalTest, DisconnectingDuringEmissionStopsOnlyTargetsNotYetReached) {
    signal<void()> sig;
    std::string order;
    // Declared ahead of the targets so that the second one can capture both handles by reference;
    // they are assigned before the first emission.
    connection first, third;
    first = sig.connect([&] { order += 'a'; });
    sig.connect([&] {
        order += 'b';
        first.disconnect();
        third.disconnect();
    });
    third = sig.connect([&] { order += 'c'; });

    sig();
    EXPECT_EQ(order, "ab");
    // Both neighbours are gone now, so this adds only 'b' to "ab".
    sig();
    EXPECT_EQ(order, "abb");
}

TEST(SignalTest, DroppedHandleKeepsDeliveringAndDisconnectedTargetLeavesListOnNextConnect) {
    signal<void()> sig;
    int kept = 0;
    sig.connect([&] { ++kept; });  // handle dropped at once
    const connection revoked = sig.connect([] {});
    revoked.disconnect();
    sig();
    EXPECT_EQ(kept, 1);
    EXPECT_FALSE(revoked.connected());
    EXPECT_EQ(revoked.state().use_count(), 2);  // the handle and the current list

    // Connecting leaves the revoked target out of the new list, which drops the list's reference
    // and leaves the handle's alone.
    sig.connect([] {});
    EXPECT_EQ(revoked.state().use_count(), 1);
    sig();
    EXPECT_EQ(kept, 2);
}

TEST(SignalTest, HandleOutlivingItsSignalDisconnectsAtOnce) {
    connection handle;
    {
        signal<void()> sig;
        handle = sig.connect([] {});
        EXPECT_TRUE(handle.connected());
    }
    EXPECT_FALSE(handle.connected());
    // Both calls must be harmless on a handle whose signal is gone, and the wait must return
    // because nothing is in flight.
    handle.disconnect();
    handle.wait_until_idle();
    EXPECT_EQ(handle.in_flight(), 0);
    EXPECT_FALSE(connection().connected());
}

TEST(SignalTest, ByValueArgumentsAreFreshPerTargetAndReferencesAreShared) {
    signal<void(std::string, std::shared_ptr<int>, bool&)> sig;
    std::vector<std::string> seen;
    std::vector<long> uses;
    const auto target = [&](std::string text, std::shared_ptr<int> shared, bool& flag) {
        seen.push_back(text);
        // Alters this target's own copy; were the string shared, the second entry in seen would be
        // "literal changed".
        text += " changed";
        uses.push_back(shared.use_count());
        flag = !flag;
    };
    sig.connect(target);
    sig.connect(target);
    const auto shared = std::make_shared<int>(7);
    bool flag = false;

    sig("literal", shared, flag);
    EXPECT_EQ(seen, (std::vector<std::string>{"literal", "literal"}));
    // Two owners at each call: the test's pointer and the target's parameter.
    EXPECT_EQ(uses, (std::vector<long>{2, 2}));
    EXPECT_FALSE(flag);  // toggled by both targets, in order
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(SignalTest, ThrowingOrEmptyTargetStopsEmissionAndRestoresInFlight) {
    signal<void()> sig;
    const connection thrower = sig.connect([] { throw std::runtime_error("target failed"); });
    int later = 0;
    sig.connect([&] { ++later; });

    EXPECT_THROW(sig(), std::runtime_error);
    EXPECT_EQ(later, 0);
    // The count must drop even when the target leaves by an exception, or the wait below would
    // never return.
    EXPECT_EQ(thrower.in_flight(), 0);
    thrower.disconnect();
    thrower.wait_until_idle();

    // An empty target can be connected, but calling it throws. It stands last, so the counting
    // target has already run and later becomes 1.
    const connection empty = sig.connect(nullptr);
    EXPECT_THROW(sig(), std::bad_function_call);
    EXPECT_EQ(empty.in_flight(), 0);
    EXPECT_EQ(later, 1);
}

TEST(SignalTest, DestroyingSignalWaitsForTargetRunningOnAnotherThread) {
    auto sig = std::make_unique<signal<void()>>();
    // destroyedBeforeTargetEnded starts as true, so the test also fails if the target never gets
    // to store its result.
    std::atomic<bool> entered = false, destroyed = false, destroyedBeforeTargetEnded = true;
    connection running;
    running = sig->connect([&] {
        entered = true;
        // The destructor has started once it has cleared this connection.
        EXPECT_TRUE(WaitFor([&] { return !running.connected(); }));
        // Read while the target is still running: false means that sig.reset() had not returned by
        // then.
        destroyedBeforeTargetEnded = destroyed.load();
    });
    int later = 0;
    sig->connect([&] { ++later; });

    std::thread emitter([&] { (*sig)(); });
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    std::thread destroyer([&] {
        sig.reset();
        destroyed = true;
    });
    destroyer.join();
    emitter.join();
    EXPECT_FALSE(destroyedBeforeTargetEnded);
    // The second target was next in the same emission, but the destructor disconnected it before
    // it was reached.
    EXPECT_EQ(later, 0);
}

TEST(SignalTest, EmissionGoesOnWhileOtherThreadsConnectAndDisconnect) {
    signal<void()> sig;
    std::atomic<int> callsAfterRevocation = 0;
    std::atomic<bool> stop = false;
    std::vector<std::thread> emitters;
    for (int i = 0; i < 3; ++i) {
        emitters.emplace_back([&] {
            while (!stop) sig();
        });
    }
    for (int round = 0; round < 500; ++round) {
        // Shared with the target by value, so each round has its own flag, which outlives
        // whichever side lets go first.
        auto revoked = std::make_shared<std::atomic<bool>>(false);
        const connection handle = sig.connect([&callsAfterRevocation, revoked] {
            if (*revoked) ++callsAfterRevocation;
        });
        // Disconnecting comes first: waiting alone would let the emitters start new calls
        // afterwards. Once both return, a call that sees the flag set is one that came too late.
        handle.disconnect();
        handle.wait_until_idle();
        *revoked = true;
    }
    stop = true;
    for (auto& emitter : emitters) emitter.join();
    EXPECT_EQ(callsAfterRevocation, 0);
}

}  // namespace
}  // namespace signals
