// The engine against an independent WebRTC stack: python3-aiortc answers
// our offer on 127.0.0.1, echoes what arrives on our data channel, and
// exchanges VP8 video and an Opus tone with us.

#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/testing/line_process.h"
#include "platform/testing/xrtc_echo_call.h"
#include "platform/testing/xrtc_json_signalling.h"
#include "platform/testing/xrtc_media.h"
#include "platform/testing/xrtc_vp8.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

// aiortc takes messages of at most 64 KiB.
constexpr size_t kMessageSize = 16 * 1024;

// Each test must release its XRTC objects before it returns, because TearDown expects the count of
// live objects to be back at zero.
class XrtcAiortcTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

// The offer and the answer travel as one line each over the Python process's standard streams, so
// the test needs no signalling server.
TEST_F(XrtcAiortcTest, AnswersOurOfferAndEchoesTheDataChannel) {
    testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_DATA_CHANNEL_PEER});
    ASSERT_TRUE(aiortc.started());
    testing::XrtcEchoCall call;
    std::string offer;
    ASSERT_EQ(call.MakeOffer(offer), "");
    ASSERT_TRUE(aiortc.WriteLine(offer));
    // Empty when no line came within the limit, for instance because the peer script failed; the
    // test then stops instead of passing on a missing answer.
    const std::optional<std::string> answer = aiortc.ReadLine(testing::kXrtcWaitLimit);
    ASSERT_TRUE(answer);
    ASSERT_EQ(call.AcceptAnswer(*answer), "");
    // One MiB in 16 KiB messages makes 1048576 / 16384 = 64 messages, each a quarter of the peer's
    // limit.
    EXPECT_EQ(call.Echo(1024 * 1024, kMessageSize), "");
}

// What the aiortc peer sends and reports (see aiortc_media_peer.py).
constexpr double kPeerLuma = 200;
// In hertz, compared below with the frequency measured in the pulled audio.
constexpr double kPeerTone = 440;
// Far enough from the peer's 200 that, with a tolerance of 3 on both sides, our own picture could
// not pass for the peer's or the reverse.
constexpr uint8_t kOurLuma = 60;

// A parse failure is not reported here. In the null value that may result, a missing member reads
// as 0, which the expectations on the peer's report then reject.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

TEST_F(XrtcAiortcTest, ExchangesVp8VideoAndPullsItsOpusTone) {
    using testing::XrtcHandle;
    testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_MEDIA_PEER});
    ASSERT_TRUE(aiortc.started());
    // The frame counters are static and may already be above zero from earlier tests, so the end
    // of the test compares differences from these starting values.
    const int64_t framesMade = testing::TestFrame::made;
    const int64_t framesDeleted = testing::TestFrame::deleted;
    // Declared outside the block because the factories inside refer to it and its counts are read
    // after everything in the block has been destroyed.
    testing::Vp8CodecLog codecs;
    {
        testing::Vp8EncoderFactory encoders(codecs);
        testing::Vp8DecoderFactory decoders(codecs);
        XrtcHandle<XRTC_VopaAudioDeviceModuleOpaque> audioDevice(XRTC_VopaAudioDeviceModule_Create());
        XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(XRTC_PeerConnectionFactory_Create(
            audioDevice.get(), encoders.handle(), decoders.handle(), nullptr, nullptr));
        testing::XrtcEvents events;
        auto peer = std::make_unique<testing::XrtcPeer>(factory.get(), events);
        XrtcHandle<XRTC_VideoTrackSourceOpaque> videoSource(XRTC_VideoTrackSource_Create());
        XrtcHandle<XRTC_AudioSourceOpaque> audioSource(XRTC_AudioSource_Create());
        XrtcHandle<XRTC_VideoTrackOpaque> video(
            XRTC_PeerConnectionFactory_CreateVideoTrack(factory.get(), "screen", videoSource.get()));
        XrtcHandle<XRTC_AudioTrackOpaque> audio(
            XRTC_PeerConnectionFactory_CreateAudioTrack(factory.get(), "sound", audioSource.get()));
        XRTC_RtpTransceiverInit init{};
        init.direction = XRTC_DIRECTION_SEND_RECV;
        XrtcHandle<XRTC_MediaStreamTrackOpaque> videoTrack(XRTC_VideoTrack_To_MediaStreamTrack(video.get()));
        XrtcHandle<XRTC_MediaStreamTrackOpaque> audioTrack(XRTC_AudioTrack_To_MediaStreamTrack(audio.get()));
        // The transceivers have to exist before the offer is made, so that it carries a video and
        // an audio section for the peer to answer.
        for (const auto* track : {&videoTrack, &audioTrack}) {
            XRTC_ErrorOpaque* error = nullptr;
            XrtcHandle<XRTC_RtpTransceiverOpaque> added(
                XRTC_PeerConnection_AddTransceiver(peer->connection(), track->get(), &init, &error));
            ASSERT_TRUE(added) << testing::XrtcErrorText(error);
        }

        std::string offer;
        ASSERT_EQ(testing::MakeJsonOffer(*peer, offer), "");
        ASSERT_TRUE(aiortc.WriteLine(offer));
        const std::optional<std::string> answer = aiortc.ReadLine(testing::kXrtcWaitLimit);
        ASSERT_TRUE(answer);
        ASSERT_EQ(testing::AcceptJsonAnswer(*peer, *answer), "");
        XrtcHandle<XRTC_RtpTransceiverOpaque> remoteVideo = peer->WaitForRemoteTrack("video");
        ASSERT_TRUE(remoteVideo);
        XrtcHandle<XRTC_RtpReceiverOpaque> receiver(XRTC_RtpTransceiver_GetReceiver(remoteVideo.get()));
        XrtcHandle<XRTC_MediaStreamTrackOpaque> remoteTrack(XRTC_RtpReceiver_GetTrack(receiver.get()));
        // The audio device refuses a pull while playout is not running, so this comes before
        // PullPlayout.
        XRTC_PeerConnection_SetAudioPlayout(peer->connection(), true);

        testing::XrtcVideoCollector collector(remoteTrack.get(), events);
        std::vector<int16_t> playout;
        std::optional<std::string> report;
        {
            // The pump's scope reaches past the peer's report, so our video source is still being
            // fed while the peer gathers the frames it reports on.
            testing::XrtcVideoPump pump(videoSource.get(), 320, 240, kOurLuma);
            ASSERT_TRUE(collector.WaitForFrames(30));
            // 1500 ms at 48 kHz is 72000 frames, or 144000 interleaved stereo samples.
            playout = testing::PullPlayout(audioDevice.get(), 48000, 2, std::chrono::milliseconds(1500));
            report = aiortc.ReadLine(testing::kXrtcWaitLimit);
        }
        // Ours, through our decoder: every frame was the peer's VP8.
        EXPECT_NEAR(collector.lastLuma(), kPeerLuma, 3);
        EXPECT_EQ(collector.foreignFrames(), 0);
        // Theirs, through our encoder: aiortc decoded it.
        ASSERT_TRUE(report);
        const Json::Value received = ParseJson(*report);
        EXPECT_GE(received["frames"].asInt(), 30);
        // VP8 is lossy, so the flat picture may come back slightly changed: 57 to 63 passes.
        EXPECT_NEAR(received["luma"].asDouble(), kOurLuma, 3);
        EXPECT_EQ(received["width"].asInt(), 320);
        // The tone, pulled at 48 kHz stereo after the jitter buffer settled.
        ASSERT_EQ(playout.size(), 48000u * 2 * 3 / 2);
        // Keeps the last second, 96000 of the 144000 samples, and drops the first 500 ms.
        const std::vector<int16_t> settled(playout.end() - 48000 * 2, playout.end());
        EXPECT_GT(testing::RootMeanSquare(settled), 1000);
        // Each channel is measured by itself, so a tone that reached one side alone would fail.
        for (int32_t channel : {0, 1}) EXPECT_NEAR(testing::ToneFrequency(settled, 2, channel, 48000), kPeerTone, 10);
    }
    // Read after the block, once the connection and the factories are gone; an encoder or decoder
    // still alive would leave its two counts unequal.
    EXPECT_GT(codecs.framesDecoded.load(), 0);
    EXPECT_EQ(codecs.decodeFailures.load(), 0);
    EXPECT_EQ(codecs.decoders.load(), codecs.decodersDone.load());
    EXPECT_EQ(codecs.encoders.load(), codecs.encodersDone.load());
    EXPECT_EQ(testing::TestFrame::made - framesMade, testing::TestFrame::deleted - framesDeleted);
}

}  // namespace
}  // namespace vopa::platform
