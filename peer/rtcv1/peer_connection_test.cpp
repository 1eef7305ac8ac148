/*
 * Checks PeerConnection at three depths: its static helpers as pure functions, the video codec
 * factories by themselves, and whole connections driven through Rtcv1TestPeer on one thread. The
 * connection tests share a fixture whose clock and timer runner are manual, so a time-out elapses
 * when a test calls RunFor, while the library's asynchronous work is awaited with PumpUntil.
 * Results are read from what each peer recorded, such as signals, close reasons and streams, and
 * from captured log text. FindSignal gives null while no signal of that kind exists, which is why
 * tests wait for one before using it.
 */
#include "peer/rtcv1/peer_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "peer/rtcv1/peer_connection_video_factories.h"
#include "peer/peer_payload.h"
#include "peer/testing/rtcv1_test_peer.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using testing::PumpUntil;
using testing::Rtcv1TestPeer;
using Close = connect::PeerConnectionCloseMesg;

// The name becomes the suffix of the generated test through the lambda at the end of the
// instantiation, so it must be unique in the table and hold nothing but letters, digits and
// underscores, as GoogleTest requires.
struct RewriteCase {
    const char* name;
    std::string sdp;
    std::string expected;
};

class RewriteSdpTest : public ::testing::TestWithParam<RewriteCase> {};

// All rows run with 64000 as the audio bitrate; it shows up in the expected text of the a=fmtp:111
// row alone.
TEST_P(RewriteSdpTest, Rewrites) { EXPECT_EQ(PeerConnection::RewriteSdp(GetParam().sdp, 64000), GetParam().expected); }

// Whole texts are compared, so line order, CRLF endings and untouched lines count too. The two
// goog-remb lines are adjacent to catch a loop that skips the line following one it has removed.
// The last row has no final line break, and the rewrite may not add one.
INSTANTIATE_TEST_SUITE_P(
    Table, RewriteSdpTest,
    ::testing::Values(
        RewriteCase{"ConsecutiveRembLinesBothGo",
                    "v=0\r\na=rtcp-fb:96 goog-remb\r\na=rtcp-fb:97 goog-remb\r\na=rtcp-fb:96 nack\r\n",
                    "v=0\r\na=rtcp-fb:96 nack\r\n"},
        RewriteCase{"SendOnlyGoesSendRecvStays", "a=sendonly\r\na=sendrecv\r\na=recvonly\r\n",
                    "a=sendrecv\r\na=recvonly\r\n"},
        RewriteCase{"OpusFormatLineGetsStereoAndBitrate", "m=audio 9\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n",
                    "m=audio 9\r\na=fmtp:111 minptime=10;useinbandfec=1;stereo=1;ptime=10;"
                    "maxaveragebitrate=64000\r\n"},
        RewriteCase{"OtherFormatLinesStay", "a=fmtp:96 profile-id=0\r\na=rtpmap:111 opus/48000/2\r\n",
                    "a=fmtp:96 profile-id=0\r\na=rtpmap:111 opus/48000/2\r\n"},
        RewriteCase{"NoFinalLineBreakStaysWithout", "v=0\r\ns=-", "v=0\r\ns=-"}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

// A second bitrate shows that the number in the line comes from the argument: 128000 in gives
// maxaveragebitrate=128000 out, where the table's rows would also pass with a fixed 64000.
TEST(RewriteSdpBitrateTest, UsesTheGivenAudioBitrate) {
    EXPECT_EQ(PeerConnection::RewriteSdp("a=fmtp:111 useinbandfec=1\r\n", 128000),
              "a=fmtp:111 useinbandfec=1;stereo=1;ptime=10;maxaveragebitrate=128000\r\n");
}

// The first report holds just an id value and must still give a record, with its type and an empty
// value list. Leaving ids out therefore never drops a report, and the records keep the order of
// the reports.
TEST(ConvertStatsTest, KeepsEachValueInItsKindAndLeavesIdsOut) {
    using webrtc::StatsReport;
    StatsReport ids(StatsReport::NewTypedId(StatsReport::kStatsReportTypeTrack, "only-ids"));
    ids.AddId(StatsReport::kStatsValueNameTrackId, StatsReport::NewTypedId(StatsReport::kStatsReportTypeTrack, "t"));
    StatsReport values(StatsReport::NewTypedId(StatsReport::kStatsReportTypeSsrc, "ssrc"));
    values.AddInt(StatsReport::kStatsValueNamePacketsLost, 3);
    values.AddString(StatsReport::kStatsValueNameCodecName, "VP8");
    values.AddBoolean(StatsReport::kStatsValueNameWritable, true);
    const std::vector<WebrtcStat> stats = PeerConnection::ConvertStats({&ids, &values});
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].type, StatsReport::kStatsReportTypeTrack);
    EXPECT_TRUE(stats[0].values.empty());
    EXPECT_EQ(stats[1].type, StatsReport::kStatsReportTypeSsrc);
    ASSERT_EQ(stats[1].values.size(), 3u);
    // The order of values inside a record is left open, so each value is recognised by its kind
    // and then checked against the one that was added with that kind.
    for (const WebrtcStatValue& value : stats[1].values) {
        switch (value.kind) {
            case WebrtcStatValue::kInt:
                EXPECT_EQ(value.name, StatsReport::kStatsValueNamePacketsLost);
                EXPECT_EQ(value.intValue, 3);
                break;
            case WebrtcStatValue::kString:
            // Either string kind is accepted for the codec name; what matters is that the text
            // arrives in the text field.
            case WebrtcStatValue::kStaticString:
                EXPECT_EQ(value.name, StatsReport::kStatsValueNameCodecName);
                EXPECT_EQ(value.text, "VP8");
                break;
            case WebrtcStatValue::kBool:
                EXPECT_TRUE(value.boolValue);
                EXPECT_TRUE(value.text.empty());
                break;
            // A value of another kind, such as an id that slipped through, fails here with its
            // kind number.
            default:
                ADD_FAILURE() << "kind " << value.kind;
        }
    }
}

TEST(VideoFactoriesTest, OfferVp8OnlyAndGiveWhatTheirListenersSupply) {
    const auto log = Logger::Instance()->GetComponent("test");
    PeerConnectionVideoEncoderFactory encoders(log);
    PeerConnectionVideoDecoderFactory decoders(log);
    ASSERT_EQ(encoders.GetSupportedFormats().size(), 1u);
    EXPECT_EQ(encoders.GetSupportedFormats().front().name, "VP8");
    EXPECT_EQ(decoders.GetSupportedFormats().front().name, "VP8");
    // Nobody listens to Create yet, so the pointer that the factory passes through the signal
    // comes back as empty as it went in.
    EXPECT_EQ(encoders.CreateVideoEncoder(webrtc::SdpVideoFormat("VP8")), nullptr);
    EXPECT_EQ(decoders.CreateVideoDecoder(webrtc::SdpVideoFormat("VP8")), nullptr);

    std::vector<webrtc::VideoCodecType> asked;
    // The listener supplies the encoder by assigning the reference parameter, as the signal itself
    // returns nothing.
    encoders.Create.connect([&](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder) {
        asked.push_back(type);
        encoder = webrtc::VP8Encoder::Create();
    });
    EXPECT_NE(encoders.CreateVideoEncoder(webrtc::SdpVideoFormat("VP8")), nullptr);
    // One creation gives exactly one request, with the format name VP8 already turned into the
    // library's codec type.
    EXPECT_EQ(asked, std::vector<webrtc::VideoCodecType>{webrtc::kVideoCodecVP8});
}

// The peers are locals of each test body, so they are destroyed before the thread, timers and
// logger held here. They must not outlive the fixture, because they are handed a pointer to its
// timers.
class Rtcv1ConnectionTest : public ::testing::Test {
protected:
    Rtcv1ConnectionTest() {
        // The member initialisers below have already run when this body starts, so the logger and
        // the sink both exist.
        logger->SetSinks({sink});
        // This setting is process-wide: it cuts the library's own debug output down to warnings
        // and errors.
        rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
    }

    // Matches a fragment anywhere in a captured line. The fixture never empties the sink, so a hit
    // may come from any earlier step of the test, and a miss covers everything logged so far.
    bool Logged(const std::string& text) const {
        for (const auto& line : sink->texts()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Two connections that signal each other on this thread.
    void Pair(Rtcv1TestPeer& caller, Rtcv1TestPeer& callee) {
        caller.SignalTo(callee, "caller");
        callee.SignalTo(caller, "callee");
    }

    // Declared first so that the current thread is wrapped as an rtc::Thread before anything else
    // is built and until everything else is gone.
    rtc::AutoThread thread;
    // Must stay above timers, which is initialised from it; members are built in the order of
    // declaration.
    vopa::testing::ManualClock clock;
    vopa::testing::ManualThreadRunner timers{clock};
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
    std::shared_ptr<LogComponent> log = logger->GetComponent("test");
};

TEST_F(Rtcv1ConnectionTest, OfferGoesOutAsTypeZeroWithoutTheRtcv2Flag) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    // Creating the channel before connecting is what puts an m=application section into the offer,
    // which is checked below.
    ASSERT_TRUE(caller.connection->CreateDataChannelStream("rtc"));
    caller.connection->ConnectToPeer("host");
    // The library creates the offer asynchronously, so it cannot be expected right after
    // ConnectToPeer returns.
    ASSERT_TRUE(PumpUntil([&] { return caller.FindSignal(RtcPeerInterface::kPeerSignalOffer) != nullptr; }));
    const auto& offer = *caller.FindSignal(RtcPeerInterface::kPeerSignalOffer);
    EXPECT_EQ(offer.peerId, "host");
    EXPECT_EQ(offer.message.session_description().sdp_type(), "offer");
    // This tests presence: the field has to be unset, not merely false.
    EXPECT_FALSE(offer.message.session_description().has_rtcv2());
    EXPECT_NE(offer.message.session_description().sdp().find("m=application"), std::string::npos);
    EXPECT_EQ(caller.connection->GetPeerId(), "host");
}

// The default time-out is bracketed rather than hit exactly: after 24.9 s there is no close, and
// 0.2 s later, at 25.1 s, there is one. The host never replies, as this peer is connected to
// nobody.
TEST_F(Rtcv1ConnectionTest, NoAnswerClosesWithReasonTwoAfterTheConnectTimeoutAndTellsThePeer) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    caller.connection->CreateDataChannelStream("rtc");
    caller.connection->ConnectToPeer("host");
    timers.RunFor(clock, TimeVal{24, 900000});
    EXPECT_TRUE(caller.closes.empty());
    timers.RunFor(clock, TimeVal{0, 200000});
    EXPECT_EQ(caller.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_ANSWER_TIMEOUT});
    // Closing on its own account makes the connection send a close signal with the same reason, so
    // the other side need not wait for its own timer.
    const auto* notice = caller.FindSignal(RtcPeerInterface::kPeerSignalClose);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->peerId, "host");
    EXPECT_EQ(notice->message.close().reason(), Close::CLOSE_REASON_ANSWER_TIMEOUT);
    EXPECT_EQ(caller.connection->GetState(), RtcPeerInterface::kStateClosed);
}

// The peers are not paired: the offer is carried over by hand and the answer is never delivered,
// so neither side can connect. Both time-outs run on the one shared clock. The callee's limit of 5
// s is bracketed by 4.99 s and 5.01 s; the caller's of 40 s by 35.01 s and 40.01 s.
TEST_F(Rtcv1ConnectionTest, OfferNotFollowedByAConnectionClosesWithReasonThreeAfterTheConnectedTimeout) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    Rtcv1TestPeer callee("callee01", &timers, log);
    // This setter takes milliseconds, while the caller's takes a TimeVal.
    callee.connection->SetConnectedTimeout(5000);
    // With the default, which the test above places below 25.1 s, the caller would already close
    // during the 30 s wait further down.
    caller.connection->SetConnectTimeout(TimeVal{40, 0});
    caller.connection->CreateDataChannelStream("rtc");
    caller.connection->ConnectToPeer("callee");
    ASSERT_TRUE(PumpUntil([&] { return caller.FindSignal(RtcPeerInterface::kPeerSignalOffer) != nullptr; }));
    callee.connection->ProcessPeerMessage(
        "caller", WritePeerPayload(caller.FindSignal(RtcPeerInterface::kPeerSignalOffer)->message));
    ASSERT_TRUE(PumpUntil([&] { return callee.FindSignal(RtcPeerInterface::kPeerSignalAnswer) != nullptr; }));
    timers.RunFor(clock, TimeVal{4, 990000});
    EXPECT_TRUE(callee.closes.empty());
    timers.RunFor(clock, TimeVal{0, 20000});
    EXPECT_EQ(callee.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_CONNECT_TIMEOUT});
    ASSERT_NE(callee.FindSignal(RtcPeerInterface::kPeerSignalClose), nullptr);
    EXPECT_EQ(callee.FindSignal(RtcPeerInterface::kPeerSignalClose)->peerId, "caller");
    // The caller's own time-out was set to 40 s: it is still waiting.
    timers.RunFor(clock, TimeVal{30, 0});
    EXPECT_TRUE(caller.closes.empty());
    timers.RunFor(clock, TimeVal{5, 0});
    // The caller reports a missing answer although the callee made one, since neither that answer
    // nor the callee's close signal was passed on.
    EXPECT_EQ(caller.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_ANSWER_TIMEOUT});
}

// ICE states are fed in by direct calls, with no transport behind them. Being disconnected for 29
// s and then connected again must cancel the timer, so the next 60 s pass quietly. The second
// disconnection gets a full new period: nothing at 29.999 s, a close at exactly 30 s.
TEST_F(Rtcv1ConnectionTest, ShortDisconnectStaysUpLongOneClosesWithReasonEight) {
    using Ice = webrtc::PeerConnectionInterface;
    Rtcv1TestPeer peer("peer0001", &timers, log);
    peer.connection->OnIceConnectionChange(Ice::kIceConnectionConnected);
    EXPECT_EQ(peer.connection->GetState(), RtcPeerInterface::kStateConnected);
    peer.connection->OnIceConnectionChange(Ice::kIceConnectionDisconnected);
    EXPECT_EQ(peer.connection->GetState(), RtcPeerInterface::kStateDisconnected);
    timers.RunFor(clock, TimeVal{29, 0});
    peer.connection->OnIceConnectionChange(Ice::kIceConnectionConnected);
    timers.RunFor(clock, TimeVal{60, 0});
    EXPECT_TRUE(peer.closes.empty());

    peer.connection->OnIceConnectionChange(Ice::kIceConnectionDisconnected);
    timers.RunFor(clock, TimeVal{29, 999000});
    EXPECT_TRUE(peer.closes.empty());
    timers.RunFor(clock, TimeVal{0, 1000});
    EXPECT_EQ(peer.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_DISCONNECT_TIMEOUT});
    EXPECT_TRUE(Logged("Connection State: Connected->Disconnected"));
    EXPECT_TRUE(Logged("State Changed: Ice"));
}

// ICE changes are logged with the same opening words, so the word after the colon is what tells
// the two kinds of state apart.
TEST_F(Rtcv1ConnectionTest, SignallingChangesAreLoggedWithTheirKind) {
    Rtcv1TestPeer peer("peer0001", &timers, log);
    peer.connection->OnSignalingChange(webrtc::PeerConnectionInterface::kHaveLocalOffer);
    EXPECT_TRUE(Logged("State Changed: Signaling"));
}

// Checking is not yet connected, but it must stop the disconnect timer all the same. The wait of
// 120 s is four times the 30 s limit, and the empty list also shows that no other timer closes the
// connection in that time.
TEST_F(Rtcv1ConnectionTest, DisconnectedBackToCheckingAfterAConnectionCancelsTheTimer) {
    using Ice = webrtc::PeerConnectionInterface;
    Rtcv1TestPeer peer("peer0001", &timers, log);
    peer.connection->OnIceConnectionChange(Ice::kIceConnectionConnected);
    peer.connection->OnIceConnectionChange(Ice::kIceConnectionDisconnected);
    peer.connection->OnIceConnectionChange(Ice::kIceConnectionChecking);
    timers.RunFor(clock, TimeVal{120, 0});
    EXPECT_TRUE(peer.closes.empty());
}

TEST_F(Rtcv1ConnectionTest, UnreadablePayloadClosesWithReasonSix) {
    Rtcv1TestPeer peer("peer0001", &timers, log);
    // By the framing that ReadPeerPayload expects, the first byte announces 5 bytes while 21
    // follow, so the lengths disagree. The escape ends before the g, which is not a hexadecimal
    // digit.
    peer.connection->ProcessPeerMessage("host", "\x05garbage-not-a-message");
    // No pumping is needed: the close is reported before ProcessPeerMessage returns.
    EXPECT_EQ(peer.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_BAD_PEER_MESSAGE});
    EXPECT_TRUE(Logged("Could not parse remote peer message"));
}

// A close from the peer is reported here with the peer's reason but not echoed. The local Close
// that follows finds the connection closed, so it neither adds a second entry nor sends a signal.
TEST_F(Rtcv1ConnectionTest, ReceivedCloseSendsNothingBackAndASecondCloseDoesNothing) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    caller.connection->CreateDataChannelStream("rtc");
    caller.connection->ConnectToPeer("host");
    connect::PeerConnectionMesg close;
    close.mutable_close()->set_reason(Close::CLOSE_REASON_10);
    caller.connection->ProcessPeerMessage("host", WritePeerPayload(close));
    caller.connection->Close(Close::CLOSE_REASON_1);
    EXPECT_EQ(caller.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_10});
    EXPECT_EQ(caller.FindSignal(RtcPeerInterface::kPeerSignalClose), nullptr);
}

// The library refuses a candidate while there is no remote description. If the candidate of the
// merged message were applied first, the failure line checked at the end would be logged.
TEST_F(Rtcv1ConnectionTest, DescriptionAndCandidateInOneMessageApplyTheDescriptionFirst) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    Rtcv1TestPeer callee("callee01", &timers, log);
    caller.connection->CreateDataChannelStream("rtc");
    caller.connection->ConnectToPeer("callee");
    ASSERT_TRUE(PumpUntil([&] { return caller.FindSignal(RtcPeerInterface::kPeerSignalIceCandidate) != nullptr; }));
    connect::PeerConnectionMesg both = caller.FindSignal(RtcPeerInterface::kPeerSignalOffer)->message;
    *both.mutable_ice_candidate() =
        caller.FindSignal(RtcPeerInterface::kPeerSignalIceCandidate)->message.ice_candidate();
    callee.connection->ProcessPeerMessage("caller", WritePeerPayload(both));
    ASSERT_TRUE(PumpUntil([&] { return callee.FindSignal(RtcPeerInterface::kPeerSignalAnswer) != nullptr; }));
    EXPECT_EQ(callee.connection->GetPeerId(), "caller");
    EXPECT_EQ(callee.FindSignal(RtcPeerInterface::kPeerSignalAnswer)->message.session_description().sdp_type(),
              "answer");
    // Leaves 100 ms for work still queued, so that a late failure has a chance to be logged before
    // its absence is checked.
    rtc::Thread::Current()->ProcessMessages(100);
    EXPECT_TRUE(Logged("Got candidate: candidate:"));
    EXPECT_FALSE(Logged("Could not add Ice candidate"));
}

TEST_F(Rtcv1ConnectionTest, DescriptionsAreLoggedOnlyAtTheSensitiveLevel) {
    // The pattern matches every component name, so sensitive lines reach the sink and there is
    // something to check.
    logger->SetLevelRules({LevelRule(".*", "sensitive")});
    Rtcv1TestPeer caller("caller01", &timers, logger->GetComponent("test"));
    Rtcv1TestPeer callee("callee01", &timers, logger->GetComponent("test"));
    Pair(caller, callee);
    caller.connection->CreateDataChannelStream("rtc");
    caller.connection->ConnectToPeer("callee");
    ASSERT_TRUE(PumpUntil([&] { return caller.connection->GetState() == RtcPeerInterface::kStateConnected; }));
    int secretLines = 0;
    for (const auto& entry : sink->entries()) {
        // The ICE password line marks an entry that holds a session description; other entries may
        // have any level.
        if (entry.text.find("a=ice-pwd:") == std::string::npos) continue;
        ++secretLines;
        EXPECT_EQ(entry.level, LogLevel::Sensitive) << entry.text.substr(0, 60);
    }
    // Guards against passing on an empty loop. Each of the two sides logs one description it sends
    // and one it receives, which makes 2 x 2 = 4 entries at least.
    EXPECT_GE(secretLines, 4) << "sent and received, on both sides";
}

// One policy signal rules both directions: a gathered candidate is not signalled, and a received
// one is not added.
TEST_F(Rtcv1ConnectionTest, RefusedCandidatesAreNeitherSentNorAdded) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    // Connected before ConnectToPeer, because gathering starts with the connection and early
    // candidates would otherwise escape the refusal.
    caller.connection->CandidatePolicy.connect([](const RtcIceCandidate&, bool, bool& allow) { allow = false; });
    caller.connection->CreateDataChannelStream("rtc");
    caller.connection->ConnectToPeer("callee");
    // Waiting for the log line matters: the check for no candidate signal would also hold before
    // gathering had produced anything.
    ASSERT_TRUE(PumpUntil([&] { return Logged("Not sending candidate due to policy: candidate:"); }));
    EXPECT_EQ(caller.FindSignal(RtcPeerInterface::kPeerSignalIceCandidate), nullptr);

    connect::PeerConnectionMesg candidate;
    candidate.mutable_ice_candidate()->set_candidate(
        "candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host generation 0");
    candidate.mutable_ice_candidate()->set_sdp_mid("0");
    candidate.mutable_ice_candidate()->set_sdp_mline_index(0);
    caller.connection->ProcessPeerMessage("callee", WritePeerPayload(candidate));
    // The candidate says typ host, while the log uses the library's own name for that type, local.
    // The refusal is logged before ProcessPeerMessage returns.
    EXPECT_TRUE(Logged("Dropping candidate of type: local due to policy: candidate:1 1 udp"));
}

TEST_F(Rtcv1ConnectionTest, TwoConnectionsTunnelBytesBothWaysOverTheRtcChannel) {
    Rtcv1TestPeer caller("caller01", &timers, log);
    Rtcv1TestPeer callee("callee01", &timers, log);
    Pair(caller, callee);
    auto stream = caller.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(stream);
    // A connection recognises its own end of the channel only, even though both ends belong to the
    // same tunnel.
    EXPECT_TRUE(caller.connection->OwnsStream(stream));
    EXPECT_FALSE(callee.connection->OwnsStream(stream));
    caller.connection->ConnectToPeer("callee");
    // Both conditions are needed: the callee's end must have been announced, and the caller's end
    // must be open before it can be written to.
    ASSERT_TRUE(PumpUntil([&] { return !callee.incoming.empty() && stream->GetState() == rtc::SS_OPEN; }));
    auto& remote = *callee.incoming.front();
    EXPECT_TRUE(callee.connection->OwnsStream(callee.incoming.front()));
    EXPECT_EQ(caller.connection->GetState(), RtcPeerInterface::kStateConnected);

    const std::string sent(150000, 'x');
    size_t written = 0;
    ASSERT_EQ(stream->Write(sent.data(), sent.size(), &written, nullptr), rtc::SR_SUCCESS);
    std::string received;
    ASSERT_TRUE(PumpUntil([&] {
        testing::ReadAvailable(remote, received);
        // Data may arrive in pieces, so reading goes on until enough is there. Using >= also ends
        // the wait if too much arrives, and the comparison below then catches the surplus.
        return received.size() >= sent.size();
    }));
    EXPECT_EQ(received, sent);

    ASSERT_EQ(remote.Write("back", 4, &written, nullptr), rtc::SR_SUCCESS);
    std::string back;
    ASSERT_TRUE(PumpUntil([&] {
        testing::ReadAvailable(*stream, back);
        return back.size() >= 4;
    }));
    EXPECT_EQ(back, "back");

    caller.connection->Close(Close::CLOSE_REASON_STREAM_CLOSED);
    ASSERT_TRUE(PumpUntil([&] { return !callee.closes.empty(); }));
    // The callee closes with the reason the caller gave, not with one of its own.
    EXPECT_EQ(callee.closes, std::vector<RtcPeerInterface::CloseReason>{Close::CLOSE_REASON_STREAM_CLOSED});
}

}  // namespace
}  // namespace vopa
