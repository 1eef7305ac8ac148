/*
 * Runs the stream over a real library channel and checks both ends. Most tests share a connected
 * call: `stream` is the end under test and `remote` the far one. What the stream learns from the
 * library arrives as posted handlers, so tests wait for it with Serve, while the far end has its
 * own waiting calls. The last test builds an unconnected peer to see the stream before it opens.
 */
#include "peer/bridge_xrtc_data_channel_to_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/make_ref_counted.h"
#include "base/logging/log.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/testing/xrtc_stream_call.h"
#include "platform/testing/xrtc_peer.h"

namespace vopa {
namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, which would make all 262144-byte messages alike. The i
    // / 251 term shifts them: byte 0 is 0 and byte 262144 is 20, so swapped messages are noticed.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

class BridgeXrtcDataChannelToStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(call.error(), "");
        // Only a call that connected has a stream and a far end.
        stream = &call.stream();
        remote = &call.remote();
    }

    bool Serve(const std::function<bool()>& condition) { return call.Serve(condition); }
    // The four-byte buffer forces several reads: seven waiting bytes come out as four and three.
    // Stops at the first result other than success, be it block, end or error.
    std::string ReadAll() {
        std::string out;
        char buffer[4];
        size_t read = 0;
        while (stream->Read(buffer, sizeof(buffer), &read, nullptr) == rtc::SR_SUCCESS) out.append(buffer, read);
        return out;
    }

    testing::XrtcStreamCall call;
    Bridge_XRTCDataChannelToStream* stream = nullptr;
    platform::testing::XrtcChannelEnd* remote = nullptr;
};

TEST_F(BridgeXrtcDataChannelToStreamTest, OneMebibyteGoesInFourMessages) {
    const std::vector<uint8_t> bytes = Pattern(1 << 20);
    size_t written = 0;
    // Starts nonzero to show that Write clears it.
    int error = -1;
    EXPECT_EQ(stream->Write(bytes.data(), bytes.size(), &written, &error), rtc::SR_SUCCESS);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(remote->WaitForReceived(bytes.size()));
    // 1048576 / 262144 = 4 full messages.
    EXPECT_EQ(remote->receivedMessages(), 4u);
    EXPECT_EQ(remote->TakeReceived(), bytes);

    // Nothing to send still succeeds, and `written` is reset from the earlier count.
    EXPECT_EQ(stream->Write(bytes.data(), 0, &written, &error), rtc::SR_SUCCESS);
    EXPECT_EQ(written, 0u);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, WritesCountWhatTheyQueuedAndBlockAtTheLimit) {
    const std::vector<uint8_t> bytes = Pattern(4194303 + 262144);
    size_t written = 0;
    // Goes out as 15 full messages and one of 262143 bytes, leaving the queue one byte short of
    // the limit.
    ASSERT_EQ(stream->Write(bytes.data(), 4194303, &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(written, 4194303u);
    // No report of the library has been handled in between.
    EXPECT_EQ(stream->Write(bytes.data() + 4194303, 1 << 20, &written, nullptr), rtc::SR_BLOCK);
    // One byte below the limit still admits a whole message; the count is then 4456447 and the
    // next round blocks.
    EXPECT_EQ(written, 262144u);

    // SE_WRITE needs a library report of fewer than 524288 queued bytes.
    ASSERT_TRUE(Serve([&] { return (call.events() & rtc::SE_WRITE) != 0; }));
    ASSERT_TRUE(remote->WaitForReceived(bytes.size()));
    EXPECT_EQ(remote->TakeReceived(), bytes);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, EveryReceivedByteIsReadBeforeTheEndOfTheStream) {
    ASSERT_EQ(remote->Send({'a', 'b', 'c'}, 3, 1 << 20), "");
    ASSERT_EQ(remote->Send({'d', 'e', 'f', 'g'}, 4, 1 << 20), "");
    ASSERT_TRUE(Serve([&] { return (call.events() & rtc::SE_READ) != 0; }));
    // The far end closes, so Close was never called on the stream and Read keeps working.
    ASSERT_EQ(platform::testing::XrtcErrorText(XRTC_DataChannel_Close(remote->channel())), "");
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_CLOSED; }));
    // No close error was set, so the event carries the default 0.
    EXPECT_EQ(call.closeError(), 0);

    // Message boundaries are not kept; the tail comes before the end.
    EXPECT_EQ(ReadAll(), "abcdefg");
    char byte = 0;
    size_t read = 0;
    // Only with the buffer drained does the closed state show as the end of the stream.
    EXPECT_EQ(stream->Read(&byte, 1, &read, nullptr), rtc::SR_EOS);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, ReadsAndWritesAfterCloseFail) {
    size_t length = 0;
    EXPECT_EQ(stream->GetReadData(&length), nullptr);
    char byte = 'x';
    size_t count = 0;
    // Open but empty means block, not end.
    EXPECT_EQ(stream->Read(&byte, 1, &count, nullptr), rtc::SR_BLOCK);
    stream->Close();
    // Refused at once, before any handler has reported the channel closed.
    EXPECT_EQ(stream->Read(&byte, 1, &count, nullptr), rtc::SR_ERROR);
    EXPECT_EQ(stream->Write(&byte, 1, &count, nullptr), rtc::SR_ERROR);
    ASSERT_TRUE(remote->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
}

TEST_F(BridgeXrtcDataChannelToStreamTest, AClosedChannelReportsTheCloseErrorSetBeforehand) {
    // Set before the close, since the value is read when the close event is raised.
    stream->SetCloseError(2);
    stream->Close();
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_CLOSED; }));
    EXPECT_EQ(call.closeError(), 2);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, StreamOfAnOpenChannelIsOpenAtOnce) {
    auto other = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(
        Logger::Instance()->GetComponent("pc2"), &call.runner(), xrtc::DataChannel(remote->channel(), true));
    // The constructor asks the channel for its state, so no posted handler has to run first.
    EXPECT_EQ(other->GetState(), rtc::SS_OPEN);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, UnreadBytesBeyondTheBoundCloseTheStreamWithAnError) {
    // One byte over the bound. The test reads nothing, so exactly 64 MiB would fit and the last
    // byte overflows.
    const std::vector<uint8_t> bytes = Pattern(Bridge_XRTCDataChannelToStream::kMaxUnreadBytes + 1);
    ASSERT_EQ(remote->Send(bytes, 262144, 4 << 20), "");
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_CLOSED; }));
    EXPECT_EQ(call.closeError(), Bridge_XRTCDataChannelToStream::kUnreadOverflowError);
    ASSERT_TRUE(remote->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
}

TEST(BridgeXrtcDataChannelToStreamOpeningTest, WritesBlockUntilTheChannelOpens) {
    XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
    platform::testing::XrtcEvents events;
    platform::testing::XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    platform::testing::XrtcPeer peer(factory.get(), events);
    // This peer is never joined to another, so its channel stays connecting.
    platform::testing::XrtcHandle<XRTC_DataChannelOpaque> channel = peer.CreateDataChannel("rtc");
    testing::ManualClock clock;
    // Declared before the stream, which keeps a plain pointer to it, and so destroyed after it.
    testing::ManualThreadRunner runner(clock);
    auto stream = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(Logger::Instance()->GetComponent("pc2"),
                                                                       &runner, xrtc::DataChannel(channel.get(), true));
    EXPECT_EQ(stream->GetState(), rtc::SS_OPENING);
    const char byte = 'x';
    // Starts at 1 so that the reset to 0 shows even when the write blocks.
    size_t written = 1;
    EXPECT_EQ(stream->Write(&byte, 1, &written, nullptr), rtc::SR_BLOCK);
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace vopa
