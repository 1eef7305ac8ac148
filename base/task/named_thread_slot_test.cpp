/*
 * Checks how slot keys are formed and that entries are separate by thread and by name, using
 * addresses of local variables as the stored pointers.
 */
#include "base/task/named_thread_slot.h"

#include <gtest/gtest.h>

#include <thread>

namespace vopa {
namespace {

TEST(NamedThreadSlotKeyTest, IdDigitsFollowTheNameSoShortAndLongIdsDiffer) {
    EXPECT_EQ(NamedThreadSlotKey("trrtc", 12), "trrtc12");
    EXPECT_EQ(NamedThreadSlotKey("trrtc", 123), "trrtc123");
}

TEST(NamedThreadSlotTest, EachThreadAndNameHasItsOwnEntry) {
    int mine = 0;
    int theirs = 0;
    int other = 0;
    // With store false the value passed is ignored, so &other must not come back.
    EXPECT_EQ(NamedThreadSlot("slot-test", false, &other), nullptr);
    EXPECT_EQ(NamedThreadSlot("slot-test", true, &mine), &mine);
    EXPECT_EQ(NamedThreadSlot("slot-test-other", true, &other), &other);

    // Starts out non-null so that the null expected later can only come from the lookup in the
    // thread.
    void* seenThere = &other;
    std::thread([&] {
        seenThere = NamedThreadSlot("slot-test", false, nullptr);
        NamedThreadSlot("slot-test", true, &theirs);
    }).join();

    EXPECT_EQ(seenThere, nullptr);
    // The other thread stored &theirs under the same name, yet this thread's entry is untouched.
    EXPECT_EQ(NamedThreadSlot("slot-test", false, nullptr), &mine);
    // Storing null replaces &mine, and the call returns the new entry, not the previous one.
    EXPECT_EQ(NamedThreadSlot("slot-test", true, nullptr), nullptr);
}

}  // namespace
}  // namespace vopa
