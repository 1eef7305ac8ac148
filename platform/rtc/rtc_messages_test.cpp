/*
 * Checks order, clearing, dropping and sending of handler messages on real threads. Handlers and
 * message data write short labels into one mutex-guarded Log, and the tests compare the resulting
 * strings. To make the order certain, a test either drives a manual clock or holds the thread
 * while it posts and clears, and then waits for a last marker message.
 */
#include "platform/rtc/rtc_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "platform/testing/manual_rtc_clock.h"
#include "platform/testing/rtc_thread_hold.h"
#include "rtc_base/thread.h"

namespace vopa::platform {
namespace {

using testing::ThreadHold;

constexpr auto kWaitLimit = std::chrono::seconds(30);

// What the handlers received and which message data was destroyed, in order.
class Log {
public:
    void Delivered(const std::string& entry) {
        std::lock_guard lock(mutex_);
        delivered_ += entry;
        changed_.notify_all();
    }
    // Does not notify, because the only wait is for deliveries; tests read this string once the
    // order of events guarantees it is complete.
    void Destroyed(char label) {
        std::lock_guard lock(mutex_);
        destroyed_ += label;
    }
    // Looks through everything logged so far, so an entry delivered before the call counts as
    // well. False after the time limit.
    bool WaitForDelivered(const std::string& entry) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return delivered_.find(entry) != std::string::npos; });
    }
    std::string delivered() {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    std::string destroyed() {
        std::lock_guard lock(mutex_);
        return destroyed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string delivered_;
    std::string destroyed_;
};

class LabelData : public RtcMessageData {
public:
    LabelData(char label, Log& log) : label(label), log_(log) {}
    // Logging from the destructor records the moment at which the message's data is really
    // released.
    ~LabelData() override { log_.Destroyed(label); }
    const char label;

private:
    Log& log_;
};

// Logs "<name><label>" for each message, and whether it ran on `thread`.
class LoggingHandler : public RtcMessageHandler {
public:
    LoggingHandler(char name, Log& log, const rtc::Thread& thread) : name_(name), log_(log), thread_(thread) {}

    void OnMessage(RtcMessage& message) override {
        ASSERT_EQ(message.handler, this);
        // Null both for a message without data and for data of another type; either is logged as
        // '-'.
        const auto* data = dynamic_cast<const LabelData*>(message.data.get());
        std::string entry{name_, data ? data->label : '-'};
        if (!thread_.IsCurrent()) {
            // The suffix spoils the expected string, so a delivery on the wrong thread fails the
            // ordinary comparison.
            entry += "(wrong thread)";
        }
        log_.Delivered(entry);
    }

private:
    const char name_;
    Log& log_;
    const rtc::Thread& thread_;
};

class RtcMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(thread_->Start()); }

    std::unique_ptr<LabelData> Data(char label) { return std::make_unique<LabelData>(label, log_); }

    // Waits for the thread to finish what it runs, so that the logs are final.
    void Stop() { thread_->Stop(); }

    // Declared before the thread, so it is destroyed after it, and data released while the thread
    // goes can still be logged.
    Log log_;
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
};

// The thread's clock stands still until the test moves it on.
class RtcMessagesManualClockTest : public RtcMessagesTest {
protected:
    // The thread must not read the clock once it goes.
    void TearDown() override { Stop(); }

    // A member of the derived fixture is destroyed before the base's thread_, hence the stop in
    // TearDown.
    testing::ManualRtcClock clock_;
};

TEST_F(RtcMessagesManualClockTest, PostedRunInOrderThenDelayedByDueTimeAndPostingOrder) {
    LoggingHandler handler('h', log_, *thread_);
    // Posted out of order on purpose: the labels a to e give the expected running order, and c and
    // d share a due time.
    RtcPostDelayed(*thread_, 60, handler, 1, Data('e'));
    RtcPostDelayed(*thread_, 10, handler, 1, Data('c'));
    RtcPost(*thread_, handler, 2, Data('a'));
    RtcPostDelayed(*thread_, 10, handler, 1, Data('d'));
    RtcPost(*thread_, handler, 2, Data('b'));

    // Each advance adds to those before it, so the checks fall at 0, 9, 10, 59 and 60 ms: just
    // before and exactly at the due times 10 and 60.
    struct Step {
        int advanceMs;
        const char* delivered;
    };
    // Never a millisecond early, and each due message at once.
    for (const Step step : {Step{0, "hahb"}, Step{9, "hahb"}, Step{1, "hahbhchd"}, Step{49, "hahbhchd"},
                            Step{1, "hahbhchdhe"}}) {
        clock_.AdvanceMilliseconds(step.advanceMs);
        ASSERT_TRUE(clock_.RunDue(*thread_));
        EXPECT_EQ(log_.delivered(), step.delivered) << "after another " << step.advanceMs << " ms";
    }
    // Data may outlive its delivery for a moment, so the thread is stopped before the destroyed
    // labels are read.
    Stop();
    EXPECT_EQ(log_.destroyed(), "abcde");
}

struct ClearCase {
    const char* label;
    uint32_t clearedId;
    const char* destroyedByClear;
    const char* delivered;
};

// GoogleTest finds this overload by name and prints the label in place of the struct's raw bytes.
void PrintTo(const ClearCase& clearCase, std::ostream* os) { *os << clearCase.label; }

class RtcClearTest : public RtcMessagesTest, public ::testing::WithParamInterface<ClearCase> {};

// Handler a holds ids 1, 2 and a delayed 1; handler b holds id 1 and, last,
// the delayed marker z that ends the run.
TEST_P(RtcClearTest, ClearedMessagesNeverRunAndTheirDataGoesAtOnce) {
    LoggingHandler a('a', log_, *thread_);
    LoggingHandler b('b', log_, *thread_);
    {
        // Held, the thread moves the delayed 3 behind b's 4 however long posting takes.
        ThreadHold hold(*thread_);
        RtcPost(*thread_, a, 1, Data('1'));
        RtcPost(*thread_, a, 2, Data('2'));
        RtcPostDelayed(*thread_, 5, a, 1, Data('3'));
        RtcPost(*thread_, b, 1, Data('4'));
        RtcPostDelayed(*thread_, 20, b, 9, Data('z'));

        // Handler b also has a message with id 1, which must survive: clearing goes by handler as
        // well as by id.
        RtcClear(*thread_, a, GetParam().clearedId);
        // Checked while the thread is still held, so only RtcClear itself can have destroyed the
        // data.
        EXPECT_EQ(log_.destroyed(), GetParam().destroyedByClear);
    }

    // The marker is due last, so a cleared message that wrongly ran would already be in the log by
    // then.
    ASSERT_TRUE(log_.WaitForDelivered("bz"));
    Stop();
    EXPECT_EQ(log_.delivered(), GetParam().delivered);
}

// Clearing id 1 takes messages 1 and 3, the delayed one included, and leaves a2, b4 and bz. With
// id 7 nothing is cleared, and a3 comes after b4 because of its 5 ms delay.
INSTANTIATE_TEST_SUITE_P(RtcMessages, RtcClearTest,
                         ::testing::Values(ClearCase{"OneId", 1, "13", "a2b4bz"},
                                           ClearCase{"AnyId", MQID_ANY, "123", "b4bz"},
                                           ClearCase{"IdWithNothingPending", 7, "", "a1a2b4a3bz"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RtcMessagesTest, ClearLeavesTheHandlersMessagesOnOtherThreads) {
    auto other = rtc::Thread::Create();
    ASSERT_TRUE(other->Start());
    LoggingHandler onThread('t', log_, *thread_);
    LoggingHandler onOther('o', log_, *other);
    {
        // Both threads are held so that neither message can run before the clears.
        ThreadHold holdThread(*thread_);
        ThreadHold holdOther(*other);
        RtcPost(*thread_, onThread, 1, Data('1'));
        RtcPost(*other, onOther, 1, Data('2'));
        // Each handler is cleared on the thread where it has nothing pending, so both messages
        // must still arrive.
        RtcClear(*other, onThread);
        RtcClear(*thread_, onOther);
    }

    ASSERT_TRUE(log_.WaitForDelivered("t1"));
    ASSERT_TRUE(log_.WaitForDelivered("o2"));
    Stop();
    other->Stop();
    std::string destroyed = log_.destroyed();
    // The two threads release their data in no fixed order, so the labels are sorted before
    // comparing.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, "12");
}

TEST_F(RtcMessagesTest, DestroyedHandlerReceivesNothingAndItsDataGoesAtOnce) {
    LoggingHandler survivor('s', log_, *thread_);
    auto doomed = std::make_unique<LoggingHandler>('d', log_, *thread_);
    {
        ThreadHold hold(*thread_);
        RtcPost(*thread_, *doomed, 1, Data('1'));
        RtcPostDelayed(*thread_, 5, *doomed, 2, Data('2'));
        // Destroyed from the test thread, which is allowed here because the held thread cannot be
        // running one of its messages.
        doomed.reset();
        EXPECT_EQ(log_.destroyed(), "12");
        // Due after the doomed handler's 5 ms message, so that one would show up ahead of "sz" if
        // it were still delivered.
        RtcPostDelayed(*thread_, 10, survivor, 1, Data('z'));
    }

    ASSERT_TRUE(log_.WaitForDelivered("sz"));
    Stop();
    EXPECT_EQ(log_.delivered(), "sz");
}

TEST_F(RtcMessagesTest, StoppedThreadDropsWhatIsPostedOrSentToIt) {
    LoggingHandler handler('h', log_, *thread_);
    Stop();
    RtcPost(*thread_, handler, 1, Data('1'));
    RtcPostDelayed(*thread_, 5, handler, 1, Data('2'));
    RtcSend(*thread_, handler, 1, Data('3'));
    // No wait is needed: each call drops its message, data included, before it returns.
    EXPECT_EQ(log_.destroyed(), "123");
    EXPECT_EQ(log_.delivered(), "");
}

TEST_F(RtcMessagesTest, SendFromAnotherThreadHasRunThereWhenItReturns) {
    LoggingHandler handler('h', log_, *thread_);
    RtcSend(*thread_, handler, 1, Data('s'));
    // Read without waiting, since RtcSend must not return before the handler has run and the data
    // is gone.
    EXPECT_EQ(log_.delivered(), "hs");
    EXPECT_EQ(log_.destroyed(), "s");
}

TEST_F(RtcMessagesTest, SendOnItsOwnThreadRunsInlineAheadOfQueuedMessages) {
    LoggingHandler handler('h', log_, *thread_);
    thread_->PostTask([&] {
        RtcPost(*thread_, handler, 1, Data('p'));
        RtcSend(*thread_, handler, 1, Data('s'));
        // Marks the point where RtcSend has returned. The result "hs|hp" shows s running inside
        // the task, while p, though posted first, waits until the task ends.
        log_.Delivered("|");
    });

    ASSERT_TRUE(log_.WaitForDelivered("hp"));
    Stop();
    EXPECT_EQ(log_.delivered(), "hs|hp");
}

}  // namespace
}  // namespace vopa::platform
