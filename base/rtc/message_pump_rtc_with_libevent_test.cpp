#include "base/rtc/message_pump_rtc_with_libevent.h"

#include <event2/event.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "base/pump/libevent_setup.h"
#include "base/rtc/physical_socket_server_with_libevent.h"
#include "base/rtc/rtc_thread_with_libevent.h"
#include "base/testing/delivery_log.h"
#include "platform/testing/wait_for.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using testing::DeliveryLog;

// A message that notes its destruction.
class CountedMesg : public Mesg {
public:
    explicit CountedMesg(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
    ~CountedMesg() override { ++destroyed_; }

private:
    std::atomic<int>& destroyed_;
};

// Logs one label for every message, or '?' when not on the pump thread.
class LabelHandler : public MessageHandler {
public:
    LabelHandler(char label, DeliveryLog& log, const MessagePump& pump) : label_(label), log_(log), pump_(pump) {}
    void OnMessage(Mesg*) override { log_.Add(pump_.IsPumpThread() ? label_ : '?'); }

private:
    const char label_;
    DeliveryLog& log_;
    const MessagePump& pump_;
};

// A libevent event that logs a label when its callback runs; made, added,
// deleted and freed on the loop's thread. The label may be worked out in the
// callback itself.
class LoggedEvent {
public:
    LoggedEvent(char label, DeliveryLog& log) : LoggedEvent([label] { return label; }, log) {}
    LoggedEvent(std::function<char()> label, DeliveryLog& log) : label_(std::move(label)), log_(log) {}

    void Make(event_base* base, evutil_socket_t fd, short what) {
        event_.reset(event_new(base, fd, what, &LoggedEvent::OnEvent, this));
    }
    event* get() const { return event_.get(); }
    void Free() { event_.reset(); }

private:
    static void OnEvent(evutil_socket_t fd, short what, void* self) {
        auto& logged = *static_cast<LoggedEvent*>(self);
        if (what & EV_READ) {
            char byte = 0;
            (void)read(fd, &byte, 1);
        }
        logged.log_.Add(logged.label_());
    }

    const std::function<char()> label_;
    DeliveryLog& log_;
    std::unique_ptr<event, void (*)(event*)> event_{nullptr, &event_free};
};

class MessagePumpRtcWithLibeventTest : public ::testing::Test {
protected:
    void Post(MessageHandler& handler, uint32_t delayMs) {
        pump_->PostDelayed(&handler, std::make_unique<CountedMesg>(destroyed_), delayMs);
    }

    DeliveryLog log_;
    std::atomic<int> destroyed_{0};
    std::unique_ptr<MessagePumpRtcWithLibevent> pump_ = std::make_unique<MessagePumpRtcWithLibevent>();
    LabelHandler handler_{'m', log_, *pump_};
};

TEST_F(MessagePumpRtcWithLibeventTest, ADelayedMessageIsNotHeldBackByTheLibeventWait) {
    pump_->Start();
    log_.StartClock();
    Post(handler_, 50);
    ASSERT_TRUE(log_.WaitFor('m'));
    // The thread counts whole milliseconds.
    EXPECT_GE(log_.ArrivalOf('m'), 49ms);
    // Held back, it would come with the 2-second libevent wait.
    EXPECT_LT(log_.ArrivalOf('m'), 1000ms);
}

TEST_F(MessagePumpRtcWithLibeventTest, ALibeventTimerEndsTheWaitWhenItIsDue) {
    pump_->Start();
    LoggedEvent timer('t', log_);
    log_.StartClock();
    pump_->RunSync([&] {
        timer.Make(pump_->GetEventBase(), -1, 0);
        const timeval in{0, 300'000};
        event_add(timer.get(), &in);
    });
    ASSERT_TRUE(log_.WaitFor('t'));
    // libevent reads the coarse monotonic clock, a few milliseconds a tick.
    EXPECT_GE(log_.ArrivalOf('t'), 290ms);
    EXPECT_LT(log_.ArrivalOf('t'), 1500ms);
    pump_->RunSync([&] { timer.Free(); });
}

TEST_F(MessagePumpRtcWithLibeventTest, MessagesPostedBeforeStartWaitForIt) {
    Post(handler_, 0);
    EXPECT_TRUE(pump_->IsRunning());
    pump_->Start();
    ASSERT_TRUE(log_.WaitFor('m'));
    EXPECT_EQ(log_.text(), "m");
}

TEST_F(MessagePumpRtcWithLibeventTest, QuitBeforeStartDestroysWhatWasPostedAndStartThenDoesNothing) {
    Post(handler_, 0);
    pump_->Quit();
    EXPECT_EQ(destroyed_, 1);
    pump_->Start();
    Post(handler_, 0);
    EXPECT_EQ(destroyed_, 2);
    EXPECT_EQ(log_.text(), "");
}

TEST_F(MessagePumpRtcWithLibeventTest, QuitEndsTheThreadAndLaterMessagesGoUndelivered) {
    pump_->Start();
    Post(handler_, 10'000);
    pump_->Quit();
    EXPECT_EQ(destroyed_, 1);
    Post(handler_, 0);
    EXPECT_EQ(destroyed_, 2);
    pump_->Quit();
    EXPECT_EQ(log_.text(), "");
}

TEST_F(MessagePumpRtcWithLibeventTest, QuitOnThePumpThreadEndsTheLoopWithoutWaitingForItself) {
    pump_->Start();
    pump_->RunAsync([this] {
        pump_->Quit();
        log_.Add('q');
    });
    ASSERT_TRUE(log_.WaitFor('q'));
    Post(handler_, 0);
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(MessagePumpRtcWithLibeventTest, DestructionReturnsPromptlyAndDropsWhatIsQueued) {
    pump_->Start();
    Post(handler_, 10'000);
    Post(handler_, 20);
    const auto start = DeliveryLog::Clock::now();
    pump_.reset();
    EXPECT_LT(DeliveryLog::Clock::now() - start, 1000ms);
    EXPECT_EQ(destroyed_, 2);
}

// The loop without a pump, to see what its socket server watches.
class RtcThreadWithLibeventTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the pump does before it makes its loop.
        SetUpLibeventOnce();
        thread_ = std::make_unique<RtcThreadWithLibevent>(std::make_unique<PhysicalSocketServerWithLibevent>());
        MakeSocketPair(sockets_);
        ASSERT_TRUE(thread_->Start());
        // libevent's own wake-up socket, when it has one, is watched too.
        unrelated_ = thread_->BlockingCall([&] {
            thread_->server().RunLibeventOnce();
            return thread_->server().WatchedSocketCount();
        });
    }
    void TearDown() override {
        thread_->Stop();
        for (int fd : open_) close(fd);
    }

    void MakeSocketPair(int (&pair)[2]) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        open_.insert(pair[0]);
        open_.insert(pair[1]);
    }
    void Close(int fd) {
        close(fd);
        open_.erase(fd);
    }
    // Puts the socket `from` under the number `to`, closing what was there.
    void MoveSocket(int from, int to) {
        ASSERT_EQ(dup2(from, to), to);
        Close(from);
    }
    event_base* base() { return thread_->server().base(); }

    // Each look wakes the loop, which brings the watched set up to date
    // before it waits again.
    bool WaitForWatchedSockets(size_t count) {
        return platform::testing::WaitFor(
            [&] {
                return thread_->BlockingCall([&] { return thread_->server().WatchedSocketCount(); }) ==
                       unrelated_ + count;
            },
            std::chrono::seconds(30));
    }
    static void WriteByte(int fd) { ASSERT_EQ(write(fd, "x", 1), 1); }

    DeliveryLog log_;
    int sockets_[2] = {-1, -1};
    std::set<int> open_;
    size_t unrelated_ = 0;
    std::unique_ptr<RtcThreadWithLibevent> thread_;
};

TEST_F(RtcThreadWithLibeventTest, ASocketEventWakesTheLoopAndIsUnwatchedAfterEventDel) {
    LoggedEvent readable('r', log_);
    thread_->BlockingCall([&] {
        readable.Make(base(), sockets_[0], EV_READ | EV_PERSIST);
        event_add(readable.get(), nullptr);
    });
    ASSERT_TRUE(WaitForWatchedSockets(1));

    log_.StartClock();
    WriteByte(sockets_[1]);
    ASSERT_TRUE(log_.WaitFor('r'));
    // Unwatched, it would wait for the 2-second libevent wait to end.
    EXPECT_LT(log_.ArrivalOf('r'), 1000ms);

    thread_->BlockingCall([&] { event_del(readable.get()); });
    EXPECT_TRUE(WaitForWatchedSockets(0));
    thread_->BlockingCall([&] { readable.Free(); });
}

// A buffered event reads and writes one socket through two events.
TEST_F(RtcThreadWithLibeventTest, EventsSharingASocketAreWatchedAsOne) {
    LoggedEvent first('a', log_);
    LoggedEvent second('b', log_);
    thread_->BlockingCall([&] {
        first.Make(base(), sockets_[0], EV_READ | EV_PERSIST);
        second.Make(base(), sockets_[0], EV_READ | EV_PERSIST);
        event_add(first.get(), nullptr);
        event_add(second.get(), nullptr);
    });
    ASSERT_TRUE(WaitForWatchedSockets(1));
    WriteByte(sockets_[1]);
    ASSERT_TRUE(log_.WaitFor('a'));
    ASSERT_TRUE(log_.WaitFor('b'));

    thread_->BlockingCall([&] { first.Free(); });
    ASSERT_TRUE(WaitForWatchedSockets(1));
    log_.StartClock();
    WriteByte(sockets_[1]);
    ASSERT_TRUE(platform::testing::WaitFor([&] { return log_.text().size() == 3; }, std::chrono::seconds(30)));
    EXPECT_LT(log_.ArrivalOf('b'), 1000ms);
    thread_->BlockingCall([&] { second.Free(); });
}

TEST_F(RtcThreadWithLibeventTest, ASocketReplacedUnderTheSameNumberIsWatchedAgain) {
    LoggedEvent old('o', log_);
    thread_->BlockingCall([&] {
        old.Make(base(), sockets_[0], EV_READ | EV_PERSIST);
        event_add(old.get(), nullptr);
    });
    ASSERT_TRUE(WaitForWatchedSockets(1));

    // Between two looks of the loop, a new socket takes the number of the
    // old one, which is closed with that. The number is given, not left to
    // chance: another thread may free a lower one meanwhile.
    LoggedEvent replacement('n', log_);
    int pair[2] = {-1, -1};
    thread_->BlockingCall([&] {
        old.Free();
        MakeSocketPair(pair);
        MoveSocket(pair[0], sockets_[0]);
        replacement.Make(base(), sockets_[0], EV_READ | EV_PERSIST);
        event_add(replacement.get(), nullptr);
    });
    const int peer = pair[1];
    ASSERT_TRUE(WaitForWatchedSockets(1));

    log_.StartClock();
    WriteByte(peer);
    ASSERT_TRUE(log_.WaitFor('n'));
    EXPECT_LT(log_.ArrivalOf('n'), 1000ms);
    thread_->BlockingCall([&] { replacement.Free(); });
}

TEST_F(RtcThreadWithLibeventTest, ALibeventCallbackMayMakeABlockingCallToAnotherThread) {
    const auto other = rtc::Thread::Create();
    ASSERT_TRUE(other->Start());
    // Each callback makes a blocking call to another thread, as a peer
    // connection's signalling does, so that the call waits on this loop's
    // socket server from inside the loop's own wait. Socket events run inside
    // the socket server's wait, activated ones before it: both enter the wait
    // a second time.
    const auto callOther = [&] { return other->BlockingCall([] { return 'c'; }); };
    LoggedEvent readable(callOther, log_);
    LoggedEvent activated(callOther, log_);
    thread_->BlockingCall([&] {
        readable.Make(base(), sockets_[0], EV_READ | EV_PERSIST);
        event_add(readable.get(), nullptr);
        activated.Make(base(), -1, 0);
    });
    ASSERT_TRUE(WaitForWatchedSockets(1));

    WriteByte(sockets_[1]);
    ASSERT_TRUE(log_.WaitFor('c'));
    thread_->PostTask([&] { event_active(activated.get(), EV_TIMEOUT, 0); });
    ASSERT_TRUE(platform::testing::WaitFor([&] { return log_.text() == "cc"; }, std::chrono::seconds(30)));
    // The loop still serves its sockets afterwards.
    WriteByte(sockets_[1]);
    ASSERT_TRUE(platform::testing::WaitFor([&] { return log_.text() == "ccc"; }, std::chrono::seconds(30)));
    thread_->BlockingCall([&] {
        readable.Free();
        activated.Free();
    });
    other->Stop();
}

}  // namespace
}  // namespace vopa
