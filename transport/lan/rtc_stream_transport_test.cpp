/*
 * Drives the bridge by hand between a fake stream and its two buffers: the tests raise stream
 * signals, add output bytes and run the manual runner's posted work themselves. Output added on
 * the test's own thread is expected at the stream at once, while output added on a spawned thread
 * waits for RunPending. Spawned threads are joined before the runner runs, so no result depends on
 * timing.
 */
#include "transport/lan/rtc_stream_transport.h"

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "api/make_ref_counted.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "transport/testing/fake_connect_stream.h"

namespace {

// Pulling up with -1 makes all bytes contiguous without draining them, so one check leaves the
// buffer as it was for the next.
std::string Contents(evbuffer* buffer) {
    const size_t length = evbuffer_get_length(buffer);
    return std::string(reinterpret_cast<const char*>(evbuffer_pullup(buffer, -1)), length);
}

class RtcStreamTransportTest : public ::testing::Test {
protected:
    evbuffer* input() { return bridge_.GetBuffers().first; }
    evbuffer* output() { return bridge_.GetBuffers().second; }

    // Declaration order matters: the bridge holds a plain pointer to the runner, so it comes last
    // and is destroyed first.
    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner runner_{clock_};
    rtc::scoped_refptr<vopa::transport::testing::FakeConnectStream> stream_ = rtc::make_ref_counted<vopa::transport::testing::FakeConnectStream>();
    RtcStreamTransport bridge_{stream_, &runner_};
};

TEST_F(RtcStreamTransportTest, MessagesAndReadEventsFillTheInputBuffer) {
    rtc::Buffer message("abc", 3);
    bool handled = false;
    stream_->SignalMessageReceived(stream_.get(), message, handled);
    EXPECT_TRUE(handled);
    // A single read event has to bring in all 70000 bytes, behind the "abc" that came as a
    // message.
    stream_->readable = std::string(70000, 'x');
    stream_->SignalEvent(stream_.get(), rtc::SE_READ, 0);
    EXPECT_EQ(Contents(input()), "abc" + std::string(70000, 'x'));
}

TEST_F(RtcStreamTransportTest, OutputGoesToTheStreamUntilItBlocksAndResumesOnWriteEvent) {
    // With room for 4 of the 5 bytes the stream takes "hell", and "o" has to stay in the output
    // buffer until the write event.
    stream_->writeRoom = 4;
    evbuffer_add(output(), "hello", 5);
    EXPECT_EQ(stream_->sent, "hell");
    EXPECT_EQ(Contents(output()), "o");
    stream_->writeRoom = SIZE_MAX;
    stream_->SignalEvent(stream_.get(), rtc::SE_WRITE, 0);
    EXPECT_EQ(stream_->sent, "hello");
    EXPECT_EQ(evbuffer_get_length(output()), 0u);
}

TEST_F(RtcStreamTransportTest, ReportsOpenAndCloseInOrder) {
    std::string seen;
    bridge_.opened.connect([&] { seen += "open "; });
    bridge_.closed.connect([&](int error) { seen += "close " + std::to_string(error); });
    stream_->SignalEvent(stream_.get(), rtc::SE_OPEN | rtc::SE_CLOSE, 7);
    EXPECT_EQ(seen, "open close 7");
}

TEST_F(RtcStreamTransportTest, CloseActsOnceAndLaterEventsAndPostedWritesDoNothing) {
    // The thread is joined but the runner has not run, so this write is still queued when Close
    // comes.
    std::thread([&] { evbuffer_add(output(), "late", 4); }).join();
    bridge_.Close();
    bridge_.Close();
    EXPECT_EQ(stream_->closes, 1);
    EXPECT_EQ(bridge_.GetStream(), nullptr);
    runner_.RunPending();
    stream_->readable = "more";
    stream_->SignalEvent(stream_.get(), rtc::SE_READ | rtc::SE_WRITE, 0);
    EXPECT_EQ(stream_->sent, "");
    EXPECT_EQ(evbuffer_get_length(input()), 0u);
    EXPECT_EQ(Contents(output()), "late");
}

TEST_F(RtcStreamTransportTest, OutputAddedOnOtherThreadsAtOnceIsWrittenOnTheRunner) {
    std::thread first([&] { evbuffer_add(output(), "ab", 2); });
    // Both threads add the same text, so "abab" is right whichever comes first.
    std::thread second([&] { evbuffer_add(output(), "ab", 2); });
    first.join();
    second.join();
    EXPECT_EQ(stream_->sent, "");
    runner_.RunPending();
    EXPECT_EQ(stream_->sent, "abab");
}

TEST(RtcStreamTransportLifetimeTest, WritesPostedBeforeTheEndDoNothingAfterIt) {
    vopa::testing::ManualClock clock;
    vopa::testing::ManualThreadRunner runner{clock};
    auto stream = rtc::make_ref_counted<vopa::transport::testing::FakeConnectStream>();
    {
        RtcStreamTransport bridge(stream, &runner);
        // Leaves a posted write behind that outlives the bridge; it runs only after the scope has
        // ended.
        std::thread([&] { evbuffer_add(bridge.GetBuffers().second, "late", 4); }).join();
    }
    runner.RunPending();
    EXPECT_EQ(stream->sent, "");
}

TEST(RtcStreamTransportLifetimeTest, DestroyingClosesTheStreamOnlyIfNotClosedBefore) {
    vopa::testing::ManualClock clock;
    vopa::testing::ManualThreadRunner runner{clock};
    auto stream = rtc::make_ref_counted<vopa::transport::testing::FakeConnectStream>();
    {
        RtcStreamTransport bridge(stream, &runner);
    }
    EXPECT_EQ(stream->closes, 1);
    {
        RtcStreamTransport bridge(stream, &runner);
        bridge.Close();
    }
    // The count carries over from the first bridge: 1 from its destruction plus 1 from Close. A
    // second close by the destructor would make it 3.
    EXPECT_EQ(stream->closes, 2);
}

}  // namespace
