// The clipboard messages of the Corran client, on a control session over an
// in-memory peer: what the slots send, and what the host's messages report.

#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/logging/level_rule.h"
#include "base/logging/logger.h"
#include "base/pump/libevent_setup.h"
#include "base/task/thread_runner_std_thread.h"
#include "base/testing/capture_sink.h"
#include "peer/testing/fake_rtc_peer.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/rtc/session.pb.h"
#include "protocol/corran/clipboard_messages.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/data_buffer.h"
#include "protocol/testing/recording_rd_callbacks.h"
#include "protocol/testing/peer_transport.h"

namespace vopa {
namespace {

using Formats = std::vector<int>;

// Drives an RTCProtocol over a fake peer and compares clipboard traffic in both directions with
// what the type masks and wire formats call for. The fixture connects the client on a pump thread,
// and the host's introduction then decides whether clipboard access opens. Outgoing frames are
// taken from the transport and decoded, incoming ones are encoded and consumed, and callbacks end
// up as text lines in a recorder. Client calls only post their work, so results are read after a
// RunSync on the same pump, which queues behind that work.
std::shared_ptr<DataBuffer> Buffer(const std::string& bytes) {
    auto buffer = std::make_shared<DataBuffer>();
    EXPECT_TRUE(buffer->Assign(bytes.data(), bytes.size()));
    return buffer;
}

// Two numberings meet in these tests: the client's mask has text 1, HTML 2 and RTF 4, while the
// wire formats are text 1, RTF 2 and HTML 3.
class RTCProtocolClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpLibeventOnce();
        logger_->SetSinks({sink_});
        // Several tests look for debug texts, so the clipboard component is set to that level.
        logger_->SetLevelRules({LevelRule("rtc_proto_clip", "debug")});
        // The session pump is the peer's thread, as for a direct computer.
        peer_->runner = pump_.get();
        peer_->peerId = "host-1";
        client_ = std::make_unique<RTCProtocol>(logger_->GetComponent("rdsess"));
        client_->SetPumpRunner(pump_.get());
        client_->callbacks = &callbacks_;
        int ready = -1;
        // RunSync waits for the task, so ready is written before the assertion reads it; -1 would
        // mean that the call never ran.
        pump_->RunSync([&] { ready = client_->TransportReady(&transport_); });
        ASSERT_EQ(ready, 0);
        transport_.GetBuffers(&input_, &output_);
    }
    void TearDown() override {
        // Disconnecting and destroying the client on the pump keeps its posted tasks from running
        // in the middle of its destruction.
        pump_->RunSync([&] {
            client_->Disconnect(false);
            client_.reset();
        });
        // The empty task waits for work that the teardown may have left queued on the pump.
        pump_->RunSync([] {});
    }

    // The host's peer information; without interactive authentication the
    // client asks for the desktop and opens the clipboard both ways.
    void HostIntroduces(bool interactive = false) {
        rtcproto::ControlPeer info;
        info.mutable_peer_info()->set_protocol_version(1);
        info.mutable_peer_info()->set_supports_interactive_auth(interactive);
        // Set before the message is consumed, since the peer information is what makes the client
        // go on to ask for the desktop or hold back.
        client_->settings.interactiveAuth = interactive;
        FromHost(info);
    }
    void FromHost(const rtcproto::ControlPeer& message) {
        const std::string frame = *proto::EncodeFrame(message);
        // Arrival and reading share one pump task, so no other task comes between them, and the
        // callbacks they cause directly have run when this returns.
        pump_->RunSync([&] {
            transport_.Receive(frame);
            EXPECT_EQ(client_->Consume(input_, output_), 0);
        });
    }
    void FromHost(const rtcproto::ClipboardMesg& clipboard) {
        rtcproto::ControlPeer message;
        *message.mutable_desktop_server()->mutable_clipboard() = clipboard;
        FromHost(message);
    }
    // The clipboard messages the client sent since the last call.
    std::vector<rtcproto::ClipboardMesg> SentClipboard() {
        std::string sent;
        pump_->RunSync([&] { sent = transport_.TakeSent(); });
        std::vector<rtcproto::ClipboardMesg> clipboard;
        std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
        while (!rest.empty()) {
            rtcproto::ControlPeer message;
            const proto::FrameRead read = proto::ReadFrame(rest, message);
            EXPECT_EQ(read.status, proto::FrameStatus::Parsed);
            // The expectation above records the failure but does not stop the loop; without a
            // parsed frame the start of the next one is unknown.
            if (read.status != proto::FrameStatus::Parsed) break;
            rest = rest.subspan(read.consumed);
            // Other control messages share the stream and are stepped over.
            if (message.desktop_client().has_clipboard()) clipboard.push_back(message.desktop_client().clipboard());
        }
        return clipboard;
    }
    // Gives the recorder's whole history, unlike SentClipboard, which takes what it returns; a
    // caller that wants only new lines has to count.
    std::vector<std::string> Reported() {
        pump_->RunSync([] {});
        return callbacks_.lines();
    }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    // The peer and the client hold plain pointers to this runner, so it is declared before them
    // and destroyed after them.
    std::unique_ptr<ThreadRunner> pump_ = ThreadRunnerStdThread::Create("pump");
    std::shared_ptr<testing::FakeRtcPeer> peer_ = std::make_shared<testing::FakeRtcPeer>();
    testing::PeerTransport transport_{peer_};
    testing::RecordingRDCallbacks callbacks_;
    std::unique_ptr<RTCProtocol> client_;
    evbuffer* input_ = nullptr;
    evbuffer* output_ = nullptr;
};

TEST_F(RTCProtocolClipboardTest, OffersListTheWireFormatsRtfHtmlText) {
    HostIntroduces();
    // Drops whatever the introduction made the client send, so that the counts below cover only
    // the calls under test.
    SentClipboard();
    // The wire order does not follow the bit values: 0x7 goes out as 2, 3, 1. Masks without a
    // known bit, 0x0 and 0x18, still give one offer with an empty list.
    const struct {
        uint32_t types;
        Formats wire;
    } cases[] = {{0x7, {2, 3, 1}}, {0x1, {1}}, {0x6, {2, 3}}, {0x0, {}}, {0x18, {}}};
    for (const auto& c : cases) {
        client_->NotifyLocalDataAvailable(c.types);
        const std::vector<rtcproto::ClipboardMesg> sent = SentClipboard();
        ASSERT_EQ(sent.size(), 1u) << c.types;
        ASSERT_TRUE(sent[0].has_available());
        EXPECT_EQ(Formats(sent[0].available().formats().begin(), sent[0].available().formats().end()), c.wire)
            << c.types;
    }
    EXPECT_TRUE(sink_->HasText("Sending local data available message, types: 7"));
}

TEST_F(RTCProtocolClipboardTest, RequestsAndContentsCarryTheFirstFormatOfTheMask) {
    HostIntroduces();
    SentClipboard();
    // With 0x5, text and RTF, the wire list is 2, 1, so request and content both carry 2. With 0x8
    // no format is left and neither call sends anything.
    const struct {
        uint32_t types;
        int wire;  // 0: nothing is sent
    } cases[] = {{0x3, 3}, {0x5, 2}, {0x1, 1}, {0x7, 2}, {0x0, 0}, {0x8, 0}};
    for (const auto& c : cases) {
        client_->RequestRemoteData(c.types);
        client_->SendLocalData(Buffer("0123456789"), c.types);
        const std::vector<rtcproto::ClipboardMesg> sent = SentClipboard();
        if (c.wire == 0) {
            EXPECT_TRUE(sent.empty()) << c.types;
            continue;
        }
        // Both calls post to the same pump, so the request comes first and the content second.
        ASSERT_EQ(sent.size(), 2u) << c.types;
        EXPECT_EQ(sent[0].request().format(), c.wire) << c.types;
        EXPECT_EQ(sent[1].content().format(), c.wire) << c.types;
        EXPECT_EQ(sent[1].content().data(), "0123456789") << c.types;
    }
    EXPECT_TRUE(sink_->HasText("Requesting remote data for type: 3"));
    EXPECT_TRUE(sink_->HasText("Sending local data: 1 type, 10 bytes"));
}

TEST_F(RTCProtocolClipboardTest, AnEmptyOrMissingBufferIsSentAsEmptyContent) {
    HostIntroduces();
    SentClipboard();
    client_->SendLocalData(std::make_shared<DataBuffer>(), 0x2);
    client_->SendLocalData(nullptr, 0x1);
    const std::vector<rtcproto::ClipboardMesg> sent = SentClipboard();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].content().format(), 3);
    // An unset field also reads as an empty string, so its presence is checked separately.
    EXPECT_TRUE(sent[0].content().has_data() && sent[0].content().data().empty());
    EXPECT_EQ(sent[1].content().format(), 1);
}

// Larger content would make a frame the host refuses, ending the session.
TEST_F(RTCProtocolClipboardTest, ContentOverTheFrameLimitIsAnsweredEmpty) {
    HostIntroduces();
    SentClipboard();
    // The two sizes sit on either side of the limit: 33554368 bytes arrive whole, while 33554369
    // arrive as one message with no bytes.
    for (const size_t size : {corran::kMaxClipboardContentSize, corran::kMaxClipboardContentSize + 1}) {
        client_->SendLocalData(Buffer(std::string(size, 'x')), 0x1);
        const std::vector<rtcproto::ClipboardMesg> sent = SentClipboard();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].content().data().size(), size > corran::kMaxClipboardContentSize ? 0 : size);
    }
    EXPECT_TRUE(sink_->HasText("Local data of 33554369 bytes is over the limit of 33554368 - sending it empty"));
}

TEST_F(RTCProtocolClipboardTest, OneHostMessageReportsAvailableDataRequestInThatOrder) {
    HostIntroduces();
    rtcproto::ClipboardMesg all;
    // The parts are filled in a different order from the expected report, which follows the order
    // of the checks in OnClipboardMesg.
    all.mutable_request()->set_format(rtcproto::CLIPBOARD_FORMAT_HTML);
    all.mutable_content()->set_format(rtcproto::CLIPBOARD_FORMAT_RTF);
    all.mutable_content()->set_data("{\\rtf1 x}");
    all.mutable_available()->add_formats(rtcproto::CLIPBOARD_FORMAT_TEXT);
    FromHost(all);
    EXPECT_EQ(Reported(), (std::vector<std::string>{"clipboard available 1", "clipboard data 4 {\\rtf1 x}",
                                                    "clipboard requested 2"}));
    EXPECT_TRUE(sink_->HasText("Remote data is available"));
    // The escaped backslash in the literal is a single byte, which makes the content 9 bytes long.
    EXPECT_TRUE(sink_->HasText("Remote data received: 9 bytes"));
    EXPECT_TRUE(sink_->HasText("Remote is requesting data"));
}

// Formats arrive as encoded bytes, so that values the schema does not know
// reach the client as the host sent them.
TEST_F(RTCProtocolClipboardTest, HostFormatsBecomeBitsUnknownOnesNothing) {
    HostIntroduces();
    // RTF and text around an unknown 7 give 4 + 1 = 5. Content with an unknown format reports 0,
    // but content with no format at all reports 1, so the client has to tell the two apart.
    const struct {
        std::string clipboardBytes;  // a ClipboardMesg
        std::string reported;
    } cases[] = {
        {std::string("\x0a\x04\x08\x03\x08\x03", 6), "clipboard available 2"},  // HTML twice
        {std::string("\x0a\x06\x08\x02\x08\x07\x08\x01", 8), "clipboard available 5"},  // 7 is unknown
        {std::string("\x0a\x00", 2), "clipboard available 0"},
        {std::string("\x1a\x05\x08\x07\x12\x01z", 7), "clipboard data 0 z"},
        {std::string("\x1a\x03\x12\x01z", 5), "clipboard data 1 z"},  // no format: the schema's text
        {std::string("\x12\x02\x08\x09", 4), "clipboard requested 0"},
        {std::string("\x12\x02\x08\x02", 4), "clipboard requested 4"},
    };
    // Earlier lines stay in the recorder, so each case must add exactly one; a missing or an extra
    // callback both break the count.
    size_t seen = 0;
    for (const auto& c : cases) {
        rtcproto::ClipboardMesg clipboard;
        // FromHost encodes the parsed message again, so an unknown value has to survive this parse
        // to reach the client.
        ASSERT_TRUE(clipboard.ParseFromString(c.clipboardBytes)) << c.reported;
        FromHost(clipboard);
        const std::vector<std::string> reported = Reported();
        ASSERT_EQ(reported.size(), seen + 1) << c.reported;
        EXPECT_EQ(reported.back(), c.reported);
        seen = reported.size();
    }
}

// Until the client asks for the desktop, clipboard access is not granted:
// the host's clipboard messages are dropped and none of the client's go.
TEST_F(RTCProtocolClipboardTest, WithoutClipboardAccessNothingPasses) {
    // With interactive authentication wanted and supported, the client does not ask for the
    // desktop yet, which leaves access closed.
    HostIntroduces(/*interactive=*/true);
    rtcproto::ClipboardMesg offer;
    offer.mutable_available()->add_formats(rtcproto::CLIPBOARD_FORMAT_TEXT);
    // FromHost also expects Consume to return 0, so the dropped offer must not count as an error.
    FromHost(offer);
    client_->NotifyLocalDataAvailable(0x1);
    client_->RequestRemoteData(0x1);
    client_->SendLocalData(Buffer("text"), 0x1);
    EXPECT_TRUE(SentClipboard().empty());
    EXPECT_TRUE(Reported().empty());
    // This text shows that the calls got past the session check in SendClipboard and stopped at
    // the access mask.
    EXPECT_TRUE(sink_->HasText("Dropping clipboard message: the session has no clipboard access"));
}

}  // namespace
}  // namespace vopa
