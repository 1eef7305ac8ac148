#include "peer/bridge_xrtc_data_channel_to_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "platform/testing/wait_for.h"
#include "platform/testing/xrtc_peer.h"
#include "api/make_ref_counted.h"

namespace vopa {
namespace {

using platform::testing::XrtcChannelEnd;
using platform::testing::XrtcEvents;
using platform::testing::XrtcHandle;
using platform::testing::XrtcPeer;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// A stream on the offering side of a call between two engine instances,
// the answering side's channel as an end the test drives. The stream's
// runner is the test thread, served while the test waits.
class BridgeXrtcDataChannelToStreamTest : public ::testing::Test, public sigslot::has_slots<> {
protected:
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }
    void SetUp() override {
        XrtcHandle<XRTC_DataChannelOpaque> channel = caller.CreateDataChannel("rtc");
        ASSERT_TRUE(channel);
        ASSERT_EQ(platform::testing::ConnectXrtcPeers(caller, callee, events), "");
        remote = std::make_unique<XrtcChannelEnd>(callee.WaitForRemoteChannel(), events);
        ASSERT_TRUE(remote->WaitForState(XRTC_DATA_CHANNEL_OPEN));
        stream = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(log, &runner,
                                                                      xrtc::DataChannel(channel.get(), true));
        stream->SignalEvent.connect(this, &BridgeXrtcDataChannelToStreamTest::OnEvent);
        ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_OPEN; }));
    }
    void TearDown() override {
        stream = nullptr;
        remote.reset();
    }

    void OnEvent(rtc::StreamInterface*, int events, int error) {
        seenEvents |= events;
        if (events & rtc::SE_CLOSE) closeError = error;
    }
    // Runs the stream's posted work until `condition` holds.
    bool Serve(const std::function<bool()>& condition) {
        return platform::testing::WaitFor(
            [&] {
                runner.RunPending();
                return condition();
            },
            std::chrono::seconds(30));
    }
    std::string ReadAll() {
        std::string out;
        char buffer[4];
        size_t read = 0;
        while (stream->Read(buffer, sizeof(buffer), &read, nullptr) == rtc::SR_SUCCESS) out.append(buffer, read);
        return out;
    }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("pc2");
    XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    XrtcPeer caller{callerFactory.get(), events};
    XrtcPeer callee{calleeFactory.get(), events};
    std::unique_ptr<XrtcChannelEnd> remote;
    rtc::scoped_refptr<Bridge_XRTCDataChannelToStream> stream;
    int seenEvents = 0;
    int closeError = -1;
};

TEST_F(BridgeXrtcDataChannelToStreamTest, OneMebibyteGoesInFourMessages) {
    const std::vector<uint8_t> bytes = Pattern(1 << 20);
    size_t written = 0;
    int error = -1;
    EXPECT_EQ(stream->Write(bytes.data(), bytes.size(), &written, &error), rtc::SR_SUCCESS);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(remote->WaitForReceived(bytes.size()));
    EXPECT_EQ(remote->receivedMessages(), 4u);
    EXPECT_EQ(remote->TakeReceived(), bytes);

    EXPECT_EQ(stream->Write(bytes.data(), 0, &written, &error), rtc::SR_SUCCESS);
    EXPECT_EQ(written, 0u);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, WritesCountWhatTheyQueuedAndBlockAtTheLimit) {
    const std::vector<uint8_t> bytes = Pattern(4194303 + 262144);
    size_t written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), 4194303, &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(written, 4194303u);
    // No report of the library has been handled in between.
    EXPECT_EQ(stream->Write(bytes.data() + 4194303, 1 << 20, &written, nullptr), rtc::SR_BLOCK);
    EXPECT_EQ(written, 262144u);

    ASSERT_TRUE(Serve([&] { return (seenEvents & rtc::SE_WRITE) != 0; }));
    ASSERT_TRUE(remote->WaitForReceived(bytes.size()));
    EXPECT_EQ(remote->TakeReceived(), bytes);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, EveryReceivedByteIsReadBeforeTheEndOfTheStream) {
    ASSERT_EQ(remote->Send({'a', 'b', 'c'}, 3, 1 << 20), "");
    ASSERT_EQ(remote->Send({'d', 'e', 'f', 'g'}, 4, 1 << 20), "");
    ASSERT_TRUE(Serve([&] { return (seenEvents & rtc::SE_READ) != 0; }));
    ASSERT_EQ(platform::testing::XrtcErrorText(XRTC_DataChannel_Close(remote->channel())), "");
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_CLOSED; }));
    EXPECT_EQ(closeError, 0);

    // Message boundaries are not kept; the tail comes before the end.
    EXPECT_EQ(ReadAll(), "abcdefg");
    char byte = 0;
    size_t read = 0;
    EXPECT_EQ(stream->Read(&byte, 1, &read, nullptr), rtc::SR_EOS);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, ReadsAndWritesAfterCloseFail) {
    size_t length = 0;
    EXPECT_EQ(stream->GetReadData(&length), nullptr);
    char byte = 'x';
    size_t count = 0;
    EXPECT_EQ(stream->Read(&byte, 1, &count, nullptr), rtc::SR_BLOCK);
    stream->Close();
    EXPECT_EQ(stream->Read(&byte, 1, &count, nullptr), rtc::SR_ERROR);
    EXPECT_EQ(stream->Write(&byte, 1, &count, nullptr), rtc::SR_ERROR);
    ASSERT_TRUE(remote->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
}

TEST_F(BridgeXrtcDataChannelToStreamTest, StreamOfAnOpenChannelIsOpenAtOnce) {
    auto other = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(log, &runner,
                                                                       xrtc::DataChannel(remote->channel(), true));
    EXPECT_EQ(other->GetState(), rtc::SS_OPEN);
}

TEST_F(BridgeXrtcDataChannelToStreamTest, UnreadBytesBeyondTheBoundCloseTheStreamWithAnError) {
    const std::vector<uint8_t> bytes = Pattern(Bridge_XRTCDataChannelToStream::kMaxUnreadBytes + 1);
    ASSERT_EQ(remote->Send(bytes, 262144, 4 << 20), "");
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_CLOSED; }));
    EXPECT_EQ(closeError, Bridge_XRTCDataChannelToStream::kUnreadOverflowError);
    ASSERT_TRUE(remote->WaitForState(XRTC_DATA_CHANNEL_CLOSED));
}

}  // namespace
}  // namespace vopa
