/*
 * Pins down when an Observable emits: on a changed value through Set or assignment, on the
 * callback's verdict through Update, and on every Set for types without equality. Listeners record
 * what they hear in local variables, and emission is synchronous, so the results can be checked
 * right after each call. The last test fixes the order when a listener sets the value again.
 */
#include "base/signals/observable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vopa {
namespace {

TEST(ObservableTest, StartsValueInitialisedOrFromInitialValue) {
    // The value is value-initialised, so a bool starts as false and not indeterminate.
    EXPECT_FALSE(Observable<bool>().Get());
    EXPECT_EQ(Observable<unsigned int>().Get(), 0u);
    EXPECT_EQ(Observable<std::string>().Get(), "");
    EXPECT_EQ(Observable<std::string>("ready").Get(), "ready");
}

TEST(ObservableTest, SetEmitsOnlyWhenTheValueChanges) {
    Observable<std::string> status("idle");
    std::vector<std::string> seen;
    status.changed.connect([&](const std::string& value) { seen.push_back(value); });
    status.Set("idle");
    EXPECT_TRUE(seen.empty());
    status.Set("connecting");
    // Assignment goes through Set, so this equal value is dropped as well and one emission stands.
    status = "connecting";
    EXPECT_EQ(seen, std::vector<std::string>{"connecting"});
    EXPECT_EQ(status = "connected", "connected");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ObservableTest, UpdateEmitsWhatTheChangeLeftWhenItSaysSo) {
    Observable<std::vector<int>> list;
    std::vector<std::vector<int>> seen;
    list.changed.connect([&](const std::vector<int>& value) { seen.push_back(value); });
    // Returning false suppresses only the emission; the pushed 1 stays in the held list.
    list.Update([](std::vector<int>& value) {
        value.push_back(1);
        return false;
    });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(list.Get(), std::vector<int>{1});
    list.Update([](std::vector<int>&) { return true; });  // unchanged, and still told
    list.Update([](std::vector<int>& value) {
        value.push_back(2);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1}, {1, 2}}));
}

// Giving this type an operator== would switch on the comparison in Set, and the test below would
// then count 0 emissions, since Record{} equals the initial value.
struct Record {
    int width = 0;  // no operator==
};

TEST(ObservableTest, RecordWithoutEqualityEmitsOnEverySet) {
    Observable<Record> layout;
    int emitted = 0;
    layout.changed.connect([&](const Record&) { ++emitted; });
    layout.Set(Record{});
    layout.Set(Record{});
    EXPECT_EQ(emitted, 2);
}

TEST(ObservableTest, NestedSetEmitsAgainBeforeTheOuterEmissionGoesOn) {
    Observable<unsigned int> counter;
    std::vector<std::string> seen;
    counter.changed.connect([&](const unsigned int& value) {
        seen.push_back("first " + std::to_string(value));
        // Set has released its lock before emitting, so this nested call does not deadlock; the
        // check for 1 ends the recursion.
        if (value == 1) counter.Set(2);
    });
    counter.changed.connect([&](const unsigned int& value) {
        seen.push_back("second " + std::to_string(value) + " holding " + std::to_string(counter.Get()));
    });
    counter.Set(1);
    // The emission of 2 passes both listeners before the outer one goes on, so the second listener
    // hears 1 last while Get already returns 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"first 1", "first 2", "second 2 holding 2", "second 1 holding 2"}));
}

}  // namespace
}  // namespace vopa
