/*
 * Drives the pump on a real rtc::Thread and keeps two records: a log of the labels that reached
 * the handler, and a string to which each message adds its label on destruction. A message dropped
 * undelivered therefore shows in the second alone. The fixture starts and binds the thread before
 * each test; a derived one adds a clock moved by hand, to check due times to the millisecond.
 */
#include "base/rtc/message_pump_rtc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "base/testing/delivery_log.h"
#include "platform/testing/manual_rtc_clock.h"
#include "platform/testing/rtc_thread_hold.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using platform::testing::ThreadHold;
using testing::DeliveryLog;

// A message with a label that notes its own destruction.
class LabelMesg : public Mesg {
public:
    LabelMesg(char label, std::string& destroyed) : label(label), destroyed_(destroyed) {}
    ~LabelMesg() override { destroyed_ += label; }
    const char label;

private:
    std::string& destroyed_;
};

// Logs each label it receives, or '?' when it was not on the pump thread.
class LoggingHandler : public MessageHandler {
public:
    LoggingHandler(DeliveryLog& log, const MessagePump& pump) : log_(log), pump_(pump) {}
    void OnMessage(Mesg* message) override {
        // The cast holds because the fixture's Post makes nothing but LabelMesg messages.
        log_.Add(pump_.IsPumpThread() ? static_cast<LabelMesg*>(message)->label : '?');
    }

private:
    DeliveryLog& log_;
    const MessagePump& pump_;
};

class MessagePumpRtcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(thread_->Start());
        pump_.SetThread(thread_.get());
    }

    void Post(char label, uint32_t delayMs = 0) {
        pump_.PostDelayed(&handler_, std::make_unique<LabelMesg>(label, destroyed_), delayMs);
    }
    // Returns once everything posted to the thread before has run.
    void Flush() { thread_->BlockingCall([] {}); }
    // Message destruction happens on the rtc thread; read it there.
    std::string Destroyed() {
        std::string destroyed = thread_->BlockingCall([this] { return destroyed_; });
        // Sorted, as the order of destruction is not under test: "ba" and "ab" compare alike.
        std::sort(destroyed.begin(), destroyed.end());
        return destroyed;
    }

    DeliveryLog log_;
    // Declared ahead of the thread and the pump, and so destroyed after them: messages still
    // queued when the pump unbinds add their labels here as they go.
    std::string destroyed_;
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
    MessagePumpRtc pump_;
    LoggingHandler handler_{log_, pump_};
};

// The thread's clock stands still until the test moves it on.
class MessagePumpRtcManualClockTest : public MessagePumpRtcTest {
protected:
    // The thread must not read the clock once it goes.
    void TearDown() override { thread_->Stop(); }

    platform::testing::ManualRtcClock clock_;
};

TEST_F(MessagePumpRtcManualClockTest, DeliversByDelayThenPostingOrderAndDestroysEachMessage) {
    Post('d', 30);
    Post('a');
    Post('c', 10);
    Post('b');
    struct Step {
        int advanceMs;
        const char* delivered;
    };
    // Never a millisecond early, and each due message at once.
    for (const Step step : {Step{0, "ab"}, Step{9, "ab"}, Step{1, "abc"}, Step{19, "abc"}, Step{1, "abcd"}}) {
        // The advances add up: at 0 and 9 ms only the two undelayed messages are out, the 10th
        // brings 'c', 29 in all still leave 'd' waiting, and the 30th delivers it.
        clock_.AdvanceMilliseconds(step.advanceMs);
        ASSERT_TRUE(clock_.RunDue(*thread_));
        EXPECT_EQ(log_.text(), step.delivered) << "after another " << step.advanceMs << " ms";
    }
    EXPECT_EQ(Destroyed(), "abcd");
}

TEST_F(MessagePumpRtcTest, QuitDestroysWhatIsQueuedAndWhatComesAfterUndelivered) {
    Post('a', 10'000);
    Post('b', 5'000);
    pump_.Quit();
    EXPECT_EQ(Destroyed(), "ab");
    Post('c');
    EXPECT_EQ(destroyed_, "abc");
    Flush();
    EXPECT_EQ(log_.text(), "");
    EXPECT_TRUE(pump_.IsRunning());
}

TEST_F(MessagePumpRtcTest, QuitOnThePumpThreadTakesEffectAtOnce) {
    thread_->BlockingCall([this] {
        // The thread is busy with this closure, so 'a' is still queued when the quit clears it;
        // 'b' then meets the flag and is destroyed within the post itself.
        Post('a');
        pump_.Quit();
        Post('b');
    });
    Flush();
    EXPECT_EQ(log_.text(), "");
    EXPECT_EQ(Destroyed(), "ab");
}

TEST_F(MessagePumpRtcTest, RunsClosuresOnTheBoundThread) {
    EXPECT_FALSE(pump_.IsPumpThread());
    EXPECT_EQ(pump_.GetEventBase(), nullptr);
    bool syncOnPump = false;
    pump_.RunSync([&] { syncOnPump = pump_.IsPumpThread() && pump_.IsCurrentThread(); });
    EXPECT_TRUE(syncOnPump);

    pump_.RunAsync([this] { log_.Add(pump_.IsPumpThread() ? 'a' : '?'); }, TimeVal::FromMilliseconds(5));
    ASSERT_TRUE(log_.WaitFor('a'));
    EXPECT_EQ(log_.text(), "a");
}

TEST_F(MessagePumpRtcTest, WithoutAThreadNothingRunsAndMessagesGoAtOnce) {
    pump_.SetThread(nullptr);
    EXPECT_FALSE(pump_.IsRunning());
    Post('a');
    EXPECT_EQ(destroyed_, "a");
    bool ran = false;
    EXPECT_FALSE(pump_.TryRunSync([&] { ran = true; }));
    EXPECT_FALSE(ran);
    pump_.Quit();
}

TEST_F(MessagePumpRtcTest, UnbindingDropsTheQueuedMessages) {
    {
        // While the thread is held, 'a' stays queued though it is due at once, so the unbinding
        // finds both messages to destroy.
        ThreadHold hold(*thread_);
        Post('a');
        Post('b', 10);
        pump_.SetThread(nullptr);
        EXPECT_EQ(destroyed_, "ab");
    }
    Flush();
    EXPECT_EQ(log_.text(), "");
}

}  // namespace
}  // namespace vopa
