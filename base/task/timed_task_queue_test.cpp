/*
 * Drives the queue on a single thread with a clock that the tests move by hand, so due times are
 * exact and nothing sleeps. Tasks append letters to a string, which then shows what ran and in
 * which order.
 */
#include "base/task/timed_task_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/manual_clock.h"

namespace vopa {
namespace {

class TimedTaskQueueTest : public ::testing::Test {
protected:
    // Declared before the queue, whose initialiser uses it: members are initialised in declaration
    // order.
    testing::ManualClock clock;
    TimedTaskQueue queue{clock.AsClock()};
    std::string order;

    TimedTaskQueue::Task Record(char name) {
        return [this, name] { order += name; };
    }
};

TEST_F(TimedTaskQueueTest, RunsByDueTimeThenByPostingOrder) {
    queue.Push(Record('c'), TimeVal::FromMilliseconds(20));
    queue.Push(Record('a'), TimeVal::FromMilliseconds(10));
    queue.Push(Record('b'), TimeVal::FromMilliseconds(10));
    queue.Push(Record('z'), {});
    // These tie with 'c' at 20 ms; having been posted later, they must follow it in posting order.
    for (char c = 'd'; c <= 'h'; ++c) queue.Push(Record(c), TimeVal::FromMilliseconds(20));

    queue.RunDue();
    EXPECT_EQ(order, "z");
    clock.AdvanceMilliseconds(10);
    queue.RunDue();
    EXPECT_EQ(order, "zab");
    clock.AdvanceMilliseconds(10);
    queue.RunDue();
    EXPECT_EQ(order, "zabcdefgh");
    EXPECT_FALSE(queue.NextDelay());
}

TEST_F(TimedTaskQueueTest, ZeroDelayPostFromRunningTaskRunsInSamePass) {
    queue.Push(
        [this] {
            order += 'a';
            // Posted while 'a' runs, when 'b' is already queued, so it comes after 'b' but in the
            // same pass.
            queue.Push(Record('c'), {});
            // The clock stands still during the pass, so this stays pending with its full 1 ms
            // left.
            queue.Push(Record('x'), TimeVal::FromMilliseconds(1));
        },
        {});
    queue.Push(Record('b'), {});
    queue.RunDue();
    EXPECT_EQ(order, "abc");
    ASSERT_TRUE(queue.NextDelay());
    EXPECT_EQ(*queue.NextDelay(), TimeVal::FromMilliseconds(1));
}

TEST_F(TimedTaskQueueTest, NextDelayCountsDownAndStopsAtZero) {
    EXPECT_FALSE(queue.NextDelay());
    queue.Push(Record('a'), TimeVal::FromMicroseconds(1'500));
    EXPECT_EQ(*queue.NextDelay(), TimeVal::FromMicroseconds(1'500));
    clock.Advance(TimeVal::FromMicroseconds(1'000));
    EXPECT_EQ(queue.NextDelay()->WholeMilliseconds(), 0);  // 0.5 ms left: a millisecond wait of 0
    queue.RunDue();
    EXPECT_EQ(order, "");  // ... and the task is still not due
    clock.AdvanceMilliseconds(100);
    // The task is overdue by now, and the delay is reported as zero, not as a negative time.
    EXPECT_EQ(*queue.NextDelay(), TimeVal{});
    queue.RunDue();
    EXPECT_EQ(order, "a");
}

TEST_F(TimedTaskQueueTest, DestroyingQueueDropsPendingTasksUnrun) {
    int ran = 0;
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    {
        TimedTaskQueue local{clock.AsClock()};
        // The closure takes over the sole owning pointer, so the weak pointer expires only if the
        // queue destroys the task along with itself.
        local.Push([&ran, owned = std::move(owned)] { ++ran; }, TimeVal::FromMilliseconds(5));
    }
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vopa
