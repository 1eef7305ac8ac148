// Our two back-ends against each other: the rtcv1 connection and the rtcv2
// one negotiate through the peer payload alone, whichever of them offers,
// and carry the data channel both ways and rtcv1's media to rtcv2.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/logger.h"
#include "base/rtc/thread_runner_rtc.h"
#include "base/testing/capture_sink.h"
#include "media/audio/rtc_audio_track.h"
#include "media/decoder/video_decoder_factory.h"
#include "media/pooled_storage_factory.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "peer/peer_connection2.h"
#include "peer/testing/rtcv1_test_media.h"
#include "peer/testing/rtcv1_test_peer.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using testing::PumpUntil;
using testing::ReadAvailable;
using testing::Rtcv1TestPeer;
using Reason = connect::PeerConnectionCloseMesg;

// Within 331 bytes the values step by 11, and at each multiple of 331 by 12: byte 330 is 46 and
// byte 331 is 58. The shift keeps the 256-byte cycle from hiding a block that went missing or
// moved.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 11 + i / 331);
    return bytes;
}

// Joins the two connections inside one process: each one's PeerSignal is posted to the other as an
// incoming message, and the tests only pick which side offers. What rtcv2 sends, receives and
// reports is gathered in the vectors below; Rtcv1TestPeer does the same for rtcv1.
class Rtcv1Rtcv2Test : public ::testing::Test {
protected:
    // The two back-ends log through separate libraries, so each has to be silenced by its own
    // call.
    static void SetUpTestSuite() {
        rtc::LogMessage::LogToDebug(rtc::LS_NONE);
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
    }

    void SetUp() override {
        // Lets a test look for a log line as proof of what happened inside.
        logger->SetSinks({sink});
        // What either sends reaches the other on a later turn of the thread.
        rtcv1.connection->PeerSignal.connect(
            [this](RtcPeerInterface::PeerSignalType, const std::string&, const std::string& data) {
                // Posting keeps a connection from being re-entered from within its own signal. The
                // task holds its own copy of `data`, as the reference ends with the signal, and
                // checks `tornDown` when it runs, not when it is posted.
                rtc::Thread::Current()->PostTask([this, data] {
                    if (!tornDown) rtcv2->ProcessPeerMessage("peer-v1", data);
                });
            });
        rtcv2->PeerSignal.connect(
            [this](RtcPeerInterface::PeerSignalType type, const std::string&, const std::string& data) {
                // Recorded before the message is passed on, so the tests can check which kind of
                // signal came first.
                rtcv2Sent.push_back(type);
                rtc::Thread::Current()->PostTask([this, data] {
                    if (!tornDown) rtcv1.connection->ProcessPeerMessage("peer-v2", data);
                });
            });
        rtcv2->IncomingStream.connect([this](rtc::scoped_refptr<ConnectStreamInterface> stream, const std::string&) {
            // Keeping the reference holds the stream for the test to use after the signal has
            // returned.
            rtcv2Incoming.push_back(std::move(stream));
        });
        rtcv2->Closed.connect([this](RtcPeerInterface::CloseReason reason) { rtcv2Closes.push_back(reason); });
        rtcv2->TrackAdded.connect([this](RtcPeerInterface::MediaTrackType type, const std::string& id) {
            rtcv2Tracks.emplace_back(type, id);
        });
        // The client's own decoders, whose pictures reach the remote tracks' sinks.
        Pc2MediaFactories factories;
        factories.SetClientVideoDecoder(
            std::make_unique<VideoDecoderFactory>(logger->GetComponent("pc"), std::make_shared<PooledStorageFactory>()));
        // The connection id is the one rtcv1 is built with below. The list of ICE servers is
        // empty, so the two meet without STUN or TURN.
        rtcv2->Initialize(ThreadRunnerRtc::Current(), testing::TestIdentity().first, testing::TestIdentity().second,
                          {}, "v2v1conn", "", 3, 0, 0, rtc::ProxyInfo(), std::move(factories));
    }
    void TearDown() override {
        // Set before Close, whose message to the other side would otherwise still be handed on.
        // The last ProcessMessages runs the queued tasks while the fixture they point to still
        // exists.
        tornDown = true;
        rtcv2->Close(Reason::CLOSE_REASON_1);
        rtc::Thread::Current()->ProcessMessages(0);
    }

    // Writes `bytes` on `from`, waiting out refusals, until `to` has them all.
    static std::string Carry(ConnectStreamInterface& from, ConnectStreamInterface& to, const std::string& bytes) {
        // Sending and receiving take turns in one loop, so a full send buffer can drain. When time
        // runs out the part that arrived is returned, and the comparison in the test shows what is
        // missing.
        std::string received;
        size_t sent = 0;
        PumpUntil([&] {
            size_t written = 0;
            // Once everything is sent, Write is no longer called and the loop only reads. A write
            // that fails with SR_ERROR adds nothing to `sent`, whatever it left in `written`.
            if (sent < bytes.size() &&
                from.Write(bytes.data() + sent, bytes.size() - sent, &written, nullptr) != rtc::SR_ERROR) {
                sent += written;
            }
            ReadAvailable(to, received);
            return received.size() >= bytes.size();
        });
        return received;
    }

    // Members are built in this order and destroyed in reverse: the thread and the logger must
    // come before the connections that use them, and the collected streams go before either
    // connection.
    rtc::AutoThread thread;
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::unique_ptr<PeerConnection2> rtcv2 = std::make_unique<PeerConnection2>(logger->GetComponent("pc_server"));
    Rtcv1TestPeer rtcv1{"v2v1conn", nullptr, logger->GetComponent("pc_server")};
    bool tornDown = false;
    std::vector<RtcPeerInterface::PeerSignalType> rtcv2Sent;
    std::vector<rtc::scoped_refptr<ConnectStreamInterface>> rtcv2Incoming;
    std::vector<RtcPeerInterface::CloseReason> rtcv2Closes;
    std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>> rtcv2Tracks;
};

// rtcv2 never calls ConnectToPeer here; it becomes the answering side by being handed an offer.
TEST_F(Rtcv1Rtcv2Test, AnRtcV1OfferIsAnsweredByRtcV2AndBytesGoBothWays) {
    const auto stream = rtcv1.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(stream);
    rtcv1.connection->ConnectToPeer("peer-v2");
    ASSERT_TRUE(PumpUntil([&] { return !rtcv2Incoming.empty() && stream->GetState() == rtc::SS_OPEN; }));
    // Waited for separately, since rtcv2Incoming[0] may only be read once the wait above has seen
    // an entry.
    ASSERT_TRUE(PumpUntil([&] { return rtcv2Incoming[0]->GetState() == rtc::SS_OPEN; }));
    // rtcv2 has learned this name from the message handed to it, as nothing else in the test tells
    // it.
    EXPECT_EQ(rtcv2->GetPeerId(), "peer-v1");
    EXPECT_EQ(rtcv1.connection->GetState(), RtcPeerInterface::kStateConnected);
    ASSERT_NE(rtcv1.FindSignal(RtcPeerInterface::kPeerSignalOffer), nullptr);
    // PeerConnectionsServer reads this same field of an offer to choose the back-end that answers
    // it.
    EXPECT_FALSE(rtcv1.FindSignal(RtcPeerInterface::kPeerSignalOffer)->message.session_description().rtcv2());
    // The answer has to leave before any of rtcv2's candidates.
    EXPECT_EQ(rtcv2Sent.front(), RtcPeerInterface::kPeerSignalAnswer);

    // More than one rtcv1 chunk each way.
    const std::string there = Pattern(150000);
    EXPECT_EQ(Carry(*stream, *rtcv2Incoming[0], there), there);
    const std::string back = Pattern(200000);
    EXPECT_EQ(Carry(*rtcv2Incoming[0], *stream, back), back);

    // rtcv1's close reaches rtcv2 with its reason.
    rtcv1.connection->Close(Reason::CLOSE_REASON_STREAM_CLOSED);
    ASSERT_TRUE(PumpUntil([&] { return !rtcv2Closes.empty(); }));
    EXPECT_EQ(rtcv2Closes.front(), Reason::CLOSE_REASON_STREAM_CLOSED);
}

// The same exchange with the roles swapped, so the offer, the channel and the close now come from
// rtcv2.
TEST_F(Rtcv1Rtcv2Test, AnRtcV2OfferIsAnsweredByRtcV1AndBytesGoBothWays) {
    const auto stream = rtcv2->CreateDataChannelStream("rtc");
    ASSERT_TRUE(stream);
    rtcv2->ConnectToPeer("peer-v1");
    ASSERT_TRUE(PumpUntil([&] { return !rtcv1.incoming.empty() && stream->GetState() == rtc::SS_OPEN; }));
    ASSERT_TRUE(PumpUntil([&] { return rtcv1.incoming[0]->GetState() == rtc::SS_OPEN; }));
    EXPECT_EQ(rtcv1.connection->GetPeerId(), "peer-v2");
    // The offer must likewise be the first signal, ahead of the candidates.
    EXPECT_EQ(rtcv2Sent.front(), RtcPeerInterface::kPeerSignalOffer);
    ASSERT_NE(rtcv1.FindSignal(RtcPeerInterface::kPeerSignalAnswer), nullptr);

    const std::string there = Pattern(150000);
    EXPECT_EQ(Carry(*stream, *rtcv1.incoming[0], there), there);
    const std::string back = Pattern(200000);
    EXPECT_EQ(Carry(*rtcv1.incoming[0], *stream, back), back);

    // rtcv2's close reaches rtcv1 with its reason.
    rtcv2->Close(Reason::CLOSE_REASON_STREAM_CLOSED);
    ASSERT_TRUE(PumpUntil([&] { return !rtcv1.closes.empty(); }));
    EXPECT_EQ(rtcv1.closes.front(), Reason::CLOSE_REASON_STREAM_CLOSED);
}

TEST_F(Rtcv1Rtcv2Test, RtcV1sAudioAndVideoReachRtcV2AsItsTracksPicturesAndPlayedSound) {
    // rtcv1 asks for its encoder through this signal; only VP8 gets one, which also settles the
    // codec that rtcv2 must decode.
    rtcv1.connection->VideoEncoderRequested.connect(
        [](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder) {
            if (type == webrtc::kVideoCodecVP8) encoder = webrtc::VP8Encoder::Create();
        });
    bool capturing = false;
    auto source = std::make_unique<testing::TestVideoSource>(capturing);
    // Taken before the pointer is moved into AddStreams: the object itself stays where it is, and
    // the test needs it to emit frames.
    testing::TestVideoSource& capturer = *source;
    auto audio = rtc::make_ref_counted<RtcAudioTrack>(logger->GetComponent("test"), "desktopaudio");
    const auto output = std::make_shared<RDClientAudioStreamPuller>();
    rtcv2->SetAudioOutput(output, TimeVal{});
    ASSERT_TRUE(rtcv1.connection->CreateDataChannelStream("rtc"));
    // `audio` is passed without a move because the test goes on feeding samples into it below.
    ASSERT_TRUE(rtcv1.connection->AddStreams("desktop", "desktopvideo", std::move(source), "ignored", audio, false));
    rtcv1.connection->ConnectToPeer("peer-v2");

    ASSERT_TRUE(PumpUntil([&] { return rtcv2Tracks.size() == 2; }));
    // The tracks may be added in either order. Sorting goes by type first and then by id, which
    // gives the order expected below.
    std::sort(rtcv2Tracks.begin(), rtcv2Tracks.end());
    EXPECT_EQ(rtcv2Tracks, (std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>>{
                               {RtcPeerInterface::kMediaTrackAudio, "desktopaudio"},
                               {RtcPeerInterface::kMediaTrackVideo, "desktopvideo"}}));

    // The capturer's frames, decoded by the client's decoder, reach the track's sink.
    RtcPeerInterface::FrameSignal* frames = rtcv2->FindMediaTrack("desktop", "desktopvideo");
    ASSERT_NE(frames, nullptr);
    // The frame callback may run on another thread than the test, so both lock this around
    // `sizes`.
    std::mutex mutex;
    std::vector<Rect> sizes;
    signals::connection watch = frames->connect([&](BitmapBuffer picture) {
        std::lock_guard lock(mutex);
        sizes.push_back(picture.rect);
    });
    EXPECT_TRUE(PumpUntil([&] {
        // Emits on every turn, as a single early frame might be lost before the video path is up.
        // It comes before the lock because a callback made on this same thread would need the
        // mutex itself.
        capturer.Emit();
        std::lock_guard lock(mutex);
        return !sizes.empty();
    }));
    // The callback refers to two local variables and so must be cut off before they go.
    watch.disconnect();
    {
        std::lock_guard lock(mutex);
        for (const Rect& size : sizes) EXPECT_EQ(size, (Rect{0, 0, 320, 240}));
    }
    // Shows that the pictures came from the client's decoder and not from one built into the
    // library.
    EXPECT_TRUE(sink->HasText("Created decoder: vopa.vpx.vp8"));

    // The tone rtcv1 sends is played out on rtcv2's audio output.
    auto ring = std::make_unique<PcmRing>();
    uint32_t sample = 0;
    const PCMAudioFormat format{48000, 16, 2};
    const RDClientAudioStreamDescription playback{1, 48000, 16, 2};
    std::vector<int16_t> played(480 * 2);
    // Each turn sends more of the tone and pulls 480 stereo samples, 10 ms. Early pulls can be all
    // zeros, so the loop runs until a sample differs; this proves that sound arrives, not its
    // pitch.
    EXPECT_TRUE(PumpUntil([&] {
        testing::WriteTone(*ring, sample);
        audio->DeliverPcm(format, *ring);
        output->pull(playback, 480, played.data());
        return std::any_of(played.begin(), played.end(), [](int16_t value) { return value != 0; });
    }));
}

}  // namespace
}  // namespace vopa
