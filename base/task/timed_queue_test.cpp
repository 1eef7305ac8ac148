#include "base/task/timed_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vopa {
namespace {

std::string Order(const std::vector<char>& items) { return std::string(items.begin(), items.end()); }

TEST(TimedQueueTest, ItemsDueAtOnceShareTheLastDueTimeAndKeepTheirTurn) {
    const TimeVal start = TimeVal::FromMilliseconds(1000);
    TimedQueue<char> queue;
    queue.PushDue('a', start);
    queue.PushDueAfterLast('b');
    queue.PushDueAfterLast('c');
    EXPECT_EQ(queue.EarliestDue(), start);
    // Due later, then at the burst's time, then earlier: the later ones
    // wait, the others go by due time and then by turn.
    queue.Push('x', start + TimeVal::FromMilliseconds(5));
    queue.Push('y', start);
    queue.Push('z', TimeVal::FromMilliseconds(999));

    std::vector<char> taken;
    queue.TakeDue(start, taken);
    EXPECT_EQ(Order(taken), "zabcy");
    taken.clear();
    queue.TakeDue(start + TimeVal::FromMilliseconds(5), taken);
    EXPECT_EQ(Order(taken), "x");
    EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace vopa
