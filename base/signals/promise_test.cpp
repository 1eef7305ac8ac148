/*
 * Checks that a Promise hands its first value to each listener once, whether the listener comes
 * before, after or during Set, and that a disconnected one is skipped.
 */
#include "base/signals/promise.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vopa {
namespace {

TEST(PromiseTest, ListenersHearTheFirstValueOnce) {
    Promise<std::string> promise;
    std::vector<std::string> heard;
    // The returned connection is dropped, which does not disconnect the listener.
    promise.Then([&](const std::string& value) { heard.push_back("early " + value); });
    EXPECT_FALSE(promise.IsSet());
    EXPECT_TRUE(promise.Set("one"));
    EXPECT_FALSE(promise.Set("two"));
    // A listener that comes after the value hears it at once.
    promise.Then([&](const std::string& value) { heard.push_back("late " + value); });
    EXPECT_EQ(heard, (std::vector<std::string>{"early one", "late one"}));
}

TEST(PromiseTest, DisconnectedListenerHearsNothing) {
    Promise<int> promise;
    int heard = 0;
    signals::connection connection = promise.Then([&](int value) { heard = value; });
    connection.disconnect();
    promise.Set(7);
    EXPECT_EQ(heard, 0);
}

TEST(PromiseTest, ValueSetOnAnotherThreadReachesEveryListenerOnce) {
    // Repeated so that Set can land before, between or after the four Then calls.
    for (int round = 0; round < 50; ++round) {
        Promise<int> promise;
        std::atomic<int> calls{0};
        std::thread setter([&] { promise.Set(round); });
        for (int i = 0; i < 4; ++i) promise.Then([&](int) { ++calls; });
        // Joining ensures that Set has finished its calls before the count is read and the promise
        // is destroyed.
        setter.join();
        EXPECT_EQ(calls.load(), 4);
    }
}

}  // namespace
}  // namespace vopa
