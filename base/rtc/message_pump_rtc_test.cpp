#include "base/rtc/message_pump_rtc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "base/testing/delivery_log.h"
#include "platform/testing/rtc_thread_hold.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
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
        std::sort(destroyed.begin(), destroyed.end());
        return destroyed;
    }

    DeliveryLog log_;
    std::string destroyed_;
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
    MessagePumpRtc pump_;
    LoggingHandler handler_{log_, pump_};
};

TEST_F(MessagePumpRtcTest, DeliversByDelayThenPostingOrderAndDestroysEachMessage) {
    {
        ThreadHold hold(*thread_);
        log_.StartClock();
        Post('d', 30);
        Post('a');
        Post('c', 10);
        Post('b');
    }
    ASSERT_TRUE(log_.WaitFor('d'));
    EXPECT_EQ(log_.text(), "abcd");
    EXPECT_GE(log_.ArrivalOf('c'), 9ms);
    EXPECT_GE(log_.ArrivalOf('d'), 29ms);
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
