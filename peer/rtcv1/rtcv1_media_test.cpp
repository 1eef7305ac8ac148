// Local media of one rtcv1 connection reaching another in this process: the
// remote tracks in order, one renderer per track carrying the decoder's
// bitmaps, the audio packet notice, statistics and the DTLS identity.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/audio/rtc_audio_track.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "peer/testing/der_identity.h"
#include "peer/testing/rtcv1_test_media.h"
#include "peer/testing/rtcv1_test_peer.h"
#include "rtc_base/logging.h"
#include "rtc_base/message_digest.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using testing::PumpUntil;
using testing::BitmapVp8Decoder;
using testing::Rtcv1TestPeer;
using testing::TestVideoSource;
using testing::WriteTone;

// Two connections signal each other directly, with codecs supplied by listeners. A test prepares
// its media and any output, calls Connect once, then pumps until the effect shows up on the other
// side.
class Rtcv1MediaTest : public ::testing::Test {
protected:
    Rtcv1MediaTest() {
        rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
        sender.SignalTo(receiver, "sender");
        receiver.SignalTo(sender, "receiver");
        // The connection gets its encoders by asking here, so without this listener no video frame
        // could be sent.
        sender.connection->VideoEncoderRequested.connect(
            [](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoEncoder>& encoder) {
                if (type == webrtc::kVideoCodecVP8) encoder = webrtc::VP8Encoder::Create();
            });
        receiver.connection->VideoDecoderRequested.connect(
            [](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoDecoder>& decoder) {
                if (type == webrtc::kVideoCodecVP8) decoder = std::make_unique<BitmapVp8Decoder>();
            });
    }

    // Connects with `videoSource` and `audioTrack` as the sender's media.
    void Connect(std::unique_ptr<VideoSource> videoSource, rtc::scoped_refptr<webrtc::AudioTrackInterface> audioTrack,
                 bool startSuspended = false) {
        // A failed ASSERT leaves just this helper, not the test, which is why callers wrap Connect
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sender.connection->CreateDataChannelStream("rtc"));
        // Added before ConnectToPeer so that the first offer already describes the media. The
        // audio name given here has no effect: the receiver sees the track's own id, desktopaudio.
        ASSERT_TRUE(sender.connection->AddStreams("desktop", "desktopvideo", std::move(videoSource), "ignored",
                                                  audioTrack, startSuspended));
        sender.connection->ConnectToPeer("receiver");
        ASSERT_TRUE(PumpUntil([&] { return receiver.connection->GetState() == RtcPeerInterface::kStateConnected; }));
    }

    // Declared before the peers, so they are built on a wrapped thread and destroyed while it
    // still exists.
    rtc::AutoThread thread;
    Rtcv1TestPeer sender{"sender01"};
    Rtcv1TestPeer receiver{"receive1"};
};

TEST_F(Rtcv1MediaTest, RemoteTracksArriveAudioFirstAndOneRendererCarriesTheDecodersBitmaps) {
    bool running = false;
    auto source = std::make_unique<TestVideoSource>(running);
    // Taken before the source is moved into the connection, as the test still needs it to emit
    // frames.
    TestVideoSource& capturer = *source;
    auto audio = rtc::make_ref_counted<RtcAudioTrack>(Logger::Instance()->GetComponent("test"), "desktopaudio");
    // Before the track has arrived the lookup gives null rather than creating a renderer in
    // advance.
    EXPECT_EQ(receiver.connection->FindMediaTrack("desktop", "desktopvideo"), nullptr);
    ASSERT_NO_FATAL_FAILURE(Connect(std::move(source), audio));
    EXPECT_TRUE(running);
    ASSERT_TRUE(PumpUntil([&] { return receiver.tracks.size() == 2; }));
    // Audio comes first although AddStreams names the video first.
    EXPECT_EQ(receiver.tracks, (std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>>{
                                   {RtcPeerInterface::kMediaTrackAudio, "desktopaudio"},
                                   {RtcPeerInterface::kMediaTrackVideo, "desktopvideo"}}));

    RtcPeerInterface::FrameSignal* frames = receiver.connection->FindMediaTrack("desktop", "desktopvideo");
    ASSERT_NE(frames, nullptr);
    // A repeated lookup returns the same renderer, so its users share one signal. Stream and track
    // name must both match, as the next check shows.
    EXPECT_EQ(receiver.connection->FindMediaTrack("desktop", "desktopvideo"), frames);
    EXPECT_EQ(receiver.connection->FindMediaTrack("other", "desktopvideo"), nullptr);
    const auto rendered = testing::RenderedFrames::Watch(*frames);
    // Frames emitted before the path is ready may be lost, so each round emits another until one
    // has been rendered.
    ASSERT_TRUE(PumpUntil([&] {
        capturer.Emit();
        return rendered->First().has_value();
    }));
    EXPECT_EQ(*rendered->First(), (Rect{0, 0, 320, 240}));
}

TEST_F(Rtcv1MediaTest, IncomingAudioPacketsMarkTheRemoteAudioActive) {
    auto audio = rtc::make_ref_counted<RtcAudioTrack>(Logger::Instance()->GetComponent("test"), "desktopaudio");
    auto output = std::make_shared<RDClientAudioStreamPuller>();
    // Set before connecting, so the output is in place when the remote audio track arrives.
    receiver.connection->SetAudioOutput(output, TimeVal{1, 0});
    ASSERT_NO_FATAL_FAILURE(Connect(nullptr, audio));
    auto ring = std::make_unique<PcmRing>();
    // Kept outside both loops, so the second continues the tone from where the first left it.
    uint32_t sample = 0;
    const PCMAudioFormat format{48000, 16, 2};
    ASSERT_TRUE(PumpUntil([&] {
        WriteTone(*ring, sample);
        audio->DeliverPcm(format, *ring);
        return output->active.Get();
    }));
    // The notice passes the frames on: the tone is decoded and played out.
    const RDClientAudioStreamDescription playback{1, 48000, 16, 2};
    // 480 frames of two channels are 960 samples, or 10 ms at 48000 Hz.
    std::vector<int16_t> played(480 * 2);
    // The first pulls may give silence while audio is still buffering, so one non-zero sample in
    // any pull is enough.
    ASSERT_TRUE(PumpUntil([&] {
        WriteTone(*ring, sample);
        audio->DeliverPcm(format, *ring);
        output->pull(playback, 480, played.data());
        for (int16_t value : played) {
            if (value != 0) return true;
        }
        return false;
    }));
}

TEST_F(Rtcv1MediaTest, SuspendedVideoStartsStoppedAndResumes) {
    // Starts as true so that the false checked after connecting proves the suspended start had an
    // effect.
    bool running = true;
    ASSERT_NO_FATAL_FAILURE(Connect(std::make_unique<TestVideoSource>(running), nullptr, /*startSuspended=*/true));
    EXPECT_FALSE(running);
    EXPECT_TRUE(sender.connection->SuspendLocalVideo("desktopvideo", false));
    EXPECT_TRUE(running);
    // An unknown track name is reported by the result and leaves the running video alone.
    EXPECT_FALSE(sender.connection->SuspendLocalVideo("nosuchvideo", true));
    // A further call that brings neither a video source nor an audio track is refused.
    EXPECT_FALSE(sender.connection->AddStreams("desktop", "v", nullptr, "a", nullptr, false));
}

TEST_F(Rtcv1MediaTest, StatisticsArriveAsPlainRecords) {
    ASSERT_NO_FATAL_FAILURE(Connect(nullptr, rtc::make_ref_counted<RtcAudioTrack>(
                                                 Logger::Instance()->GetComponent("test"), "desktopaudio")));
    std::vector<WebrtcStat> reports;
    // Connected before the request, as the reports come later through this signal. They are copied
    // because the parameter is just a reference.
    sender.connection->StatsReports.connect([&](const std::vector<WebrtcStat>& stats) { reports = stats; });
    sender.connection->RequestStats();
    ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));
    // Single records may be empty, since ids are left out, so one value in any of them is enough.
    bool anyValue = false;
    for (const auto& report : reports) anyValue = anyValue || !report.values.empty();
    EXPECT_TRUE(anyValue);
}

TEST(Rtcv1IdentityTest, OfferCarriesTheFingerprintOfTheConnectIdentity) {
    rtc::AutoThread thread;
    Rtcv1TestPeer peer("identity");
    peer.connection->CreateDataChannelStream("rtc");
    peer.connection->ConnectToPeer("host");
    ASSERT_TRUE(PumpUntil([&] { return peer.FindSignal(RtcPeerInterface::kPeerSignalOffer) != nullptr; }));
    const std::string& der = testing::TestIdentity().first;
    // The digest in hex, as pairs of upper-case digits between colons.
    const std::string digest = rtc::ComputeDigest(rtc::DIGEST_SHA_256, der);
    std::string fingerprint;
    // Takes two digits at a time, with a colon before each pair but the first: ab12 becomes AB:12.
    // The 64 digits of a SHA-256 digest give 32 pairs and 31 colons.
    for (size_t i = 0; i < digest.size(); i += 2) {
        if (i > 0) fingerprint += ':';
        for (size_t j = i; j < i + 2; ++j) fingerprint += static_cast<char>(std::toupper(digest[j]));
    }
    EXPECT_NE(peer.FindSignal(RtcPeerInterface::kPeerSignalOffer)->message.session_description().sdp().find(
                  "a=fingerprint:sha-256 " + fingerprint),
              std::string::npos);
}

// The same certificate is used twice, first with its own key and then with an unreadable one, so
// the key alone accounts for the different outcome.
TEST(Rtcv1IdentityTest, AnEcIdentityServesTooAndAnUnreadableKeyClosesWithSevenOnce) {
    rtc::AutoThread thread;
    const testing::DerIdentity ec = testing::MakeDerIdentity();
    const auto log = Logger::Instance()->GetComponent("test");
    {
        Rtcv1TestPeer peer("ecident1", nullptr, log, {ec.certificate, ec.key});
        peer.connection->CreateDataChannelStream("rtc");
        peer.connection->ConnectToPeer("host");
        ASSERT_TRUE(PumpUntil([&] { return peer.FindSignal(RtcPeerInterface::kPeerSignalOffer) != nullptr; }));
        EXPECT_TRUE(peer.closes.empty());
    }
    Rtcv1TestPeer peer("badkey01", nullptr, log, {ec.certificate, "not a key"});
    peer.connection->CreateDataChannelStream("rtc");
    peer.connection->ConnectToPeer("host");
    ASSERT_TRUE(PumpUntil([&] { return !peer.closes.empty(); }));
    // Runs the thread for another 100 ms so that a second close, if there were one, would be
    // recorded before the list is compared.
    rtc::Thread::Current()->ProcessMessages(100);
    EXPECT_EQ(peer.closes, std::vector<RtcPeerInterface::CloseReason>{
                               connect::PeerConnectionCloseMesg::CLOSE_REASON_CREATE_DESCRIPTION_FAILED});
    // The failure comes before any description exists, so no offer may have gone out.
    EXPECT_EQ(peer.FindSignal(RtcPeerInterface::kPeerSignalOffer), nullptr);
}

}  // namespace
}  // namespace vopa
