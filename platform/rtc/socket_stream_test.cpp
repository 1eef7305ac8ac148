/*
 * Runs a SocketStream against plain blocking sockets on the loopback interface, all on one thread.
 * The stream's events only arrive while that thread processes messages, so each test starts a
 * connection with Connect, then calls Serve until the awaited bit shows up in events_. Covered are
 * a full exchange ended by the peer, a refused connection, and delivery to a listener that blocks
 * or outlives the stream.
 */
#include "platform/rtc/socket_stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/testing/loopback_listening_socket.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/thread.h"

namespace vopa::platform {
namespace {

// A stream over a socket of this thread's socket server, with its events
// recorded; the test's own blocking sockets play the other side.
class SocketStreamTest : public ::testing::Test, public sigslot::has_slots<> {
protected:
    SocketStreamTest() {
        const platform::testing::LoopbackListeningSocket listening = platform::testing::ListenOnLoopback(1);
        listener_ = listening.fd;
        port_ = listening.port;
    }
    ~SocketStreamTest() override {
        stream_.reset();
        if (accepted_ >= 0) close(accepted_);
        close(listener_);
    }

    // Only starts the connection: the state is still opening on return, and the outcome comes as
    // an event once Serve runs the thread.
    void Connect(int port) {
        stream_ = std::make_unique<SocketStream>(
            std::unique_ptr<rtc::Socket>(socketServer_.CreateSocket(AF_INET, SOCK_STREAM)));
        stream_->SignalEvent.connect(this, &SocketStreamTest::OnEvent);
        ASSERT_EQ(stream_->socket().Connect(rtc::SocketAddress("127.0.0.1", port)), 0);
        EXPECT_EQ(stream_->GetState(), rtc::SS_OPENING);
    }
    // Runs the socket server until `condition` holds, for at most ten seconds.
    bool Serve(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Short slices of 10 ms let the condition be checked again soon after an event.
            thread_.ProcessMessages(10);
        }
        return true;
    }
    // Collects the bits of successive events, so none is lost between two checks; a test sets
    // events_ to 0 to wait for a new one. closeError_ starts at -1 so that a close without an
    // error, which reports 0, differs from no close.
    void OnEvent(rtc::StreamInterface*, int events, int error) {
        events_ |= events;
        if (events & rtc::SE_CLOSE) closeError_ = error;
    }

    // Declared before the thread and the stream, so it is destroyed after both: the thread waits
    // on it and the stream's socket was created by it.
    rtc::PhysicalSocketServer socketServer_;
    rtc::AutoSocketServerThread thread_{&socketServer_};
    int listener_ = -1;
    int accepted_ = -1;
    uint16_t port_ = 0;
    std::unique_ptr<SocketStream> stream_;
    int events_ = 0;
    int closeError_ = -1;
};

TEST_F(SocketStreamTest, OpensCarriesBytesBothWaysAndClosesWhenThePeerEnds) {
    Connect(port_);
    ASSERT_TRUE(Serve([&] { return (events_ & rtc::SE_OPEN) != 0; }));
    EXPECT_EQ(events_, rtc::SE_OPEN | rtc::SE_READ | rtc::SE_WRITE);
    EXPECT_EQ(stream_->GetState(), rtc::SS_OPEN);
    // The connection opened before this call because the kernel completes it from the listener's
    // backlog.
    accepted_ = accept(listener_, nullptr, nullptr);
    ASSERT_GE(accepted_, 0);

    size_t count = 0;
    ASSERT_EQ(stream_->Write("abc", 3, &count, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(count, 3u);
    char received[3] = {};
    ASSERT_EQ(read(accepted_, received, sizeof received), 3);
    EXPECT_EQ(std::string(received, 3), "abc");

    char buffer[8];
    EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &count, nullptr), rtc::SR_BLOCK);
    // Opening already set the read bit; without this reset the wait below would end before the
    // peer's bytes had raised an event.
    events_ = 0;
    ASSERT_EQ(write(accepted_, "xyz", 3), 3);
    ASSERT_TRUE(Serve([&] { return (events_ & rtc::SE_READ) != 0; }));
    ASSERT_EQ(stream_->Read(buffer, sizeof buffer, &count, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(std::string(buffer, count), "xyz");

    close(accepted_);
    accepted_ = -1;
    // The end shows as a blocked read first, then as the close event.
    EXPECT_EQ(stream_->Read(buffer, sizeof buffer, &count, nullptr), rtc::SR_BLOCK);
    ASSERT_TRUE(Serve([&] { return (events_ & rtc::SE_CLOSE) != 0; }));
    EXPECT_EQ(closeError_, 0);
    EXPECT_EQ(stream_->GetState(), rtc::SS_CLOSED);
}

TEST_F(SocketStreamTest, RefusedConnectionClosesWithItsError) {
    // With its listener closed, the port refuses the connection that follows.
    close(listener_);
    listener_ = -1;
    Connect(port_);
    ASSERT_TRUE(Serve([&] { return (events_ & rtc::SE_CLOSE) != 0; }));
    EXPECT_EQ(closeError_, ECONNREFUSED);
    EXPECT_EQ(stream_->GetState(), rtc::SS_CLOSED);
    int error = 0;
    size_t count = 0;
    // The write has to fail outright: a blocked result would leave a caller waiting for an event
    // from a dead connection.
    EXPECT_EQ(stream_->Write("a", 1, &count, &error), rtc::SR_ERROR);
}

TEST_F(SocketStreamTest, AListenerMayWaitForAnotherThreadAndNothingComesAfterTheStreamWent) {
    const std::unique_ptr<rtc::Thread> other = rtc::Thread::Create();
    ASSERT_TRUE(other->Start());
    int calls = 0;
    Connect(port_);
    // A data channel's send does this from inside the relay's event.
    struct Caller : sigslot::has_slots<> {
        void OnEvent(rtc::StreamInterface*, int, int) { thread->BlockingCall([this] { ++*calls; }); }
        rtc::Thread* thread = nullptr;
        int* calls = nullptr;
    } caller;
    caller.thread = other.get();
    caller.calls = &calls;
    // Connecting this late misses nothing, since events are delivered only while Serve runs.
    stream_->SignalEvent.connect(&caller, &Caller::OnEvent);
    ASSERT_TRUE(Serve([&] { return (events_ & rtc::SE_OPEN) != 0; }));
    EXPECT_GE(calls, 1);

    // Events raised but not delivered when the stream goes are dropped.
    accepted_ = accept(listener_, nullptr, nullptr);
    ASSERT_GE(accepted_, 0);
    ASSERT_EQ(write(accepted_, "x", 1), 1);
    // Waits on the socket server alone: the arriving byte raises the socket's signal and the
    // stream posts its event, but the thread's queue does not run it yet.
    socketServer_.Wait(webrtc::TimeDelta::Millis(200), true);
    stream_.reset();
    events_ = 0;
    // Gives the posted task its chance to run after the stream is gone; events_ staying 0 shows
    // that it did nothing.
    thread_.ProcessMessages(50);
    EXPECT_EQ(events_, 0);
}

}  // namespace
}  // namespace vopa::platform
