/*
 * Checks the order in which a cleared heap destroys its items, using items that each append a
 * letter to one string when they die.
 */
#include "base/task/timed_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vopa {
namespace {

// Writes its name into a shared record when destroyed.
class Recorder {
public:
    Recorder(char name, std::string& destroyed) : name_(name), destroyed_(destroyed) {}
    ~Recorder() { destroyed_ += name_; }

private:
    const char name_;
    std::string& destroyed_;
};

TEST(TimedHeapTest, ClearDestroysItemsInTheOrderTheyWouldComeDue) {
    // Declared before the heap so that it outlives the recorders, which write to it from their
    // destructors.
    std::string destroyed;
    TimedHeap<std::unique_ptr<Recorder>> heap;
    const auto push = [&](char name, uint64_t dueMs) {
        heap.Push(std::make_unique<Recorder>(name, destroyed), TimeVal::FromMilliseconds(dueMs));
    };
    // Pushed out of order and with ties: 10 ms yields a then b, 20 ms yields c then d, and 30 ms
    // yields e.
    push('c', 20);
    push('a', 10);
    push('d', 20);
    push('b', 10);
    push('e', 30);

    heap.Clear();
    EXPECT_EQ(destroyed, "abcde");
    EXPECT_TRUE(heap.Empty());
}

}  // namespace
}  // namespace vopa
