/*
 * Drives the puller the way the playback does, by emitting `pull` with a buffer and looking at
 * what is in it afterwards. The first tests need no peer: buffers are prefilled with 7, so
 * untouched samples, silence and audio can be told apart. The last test connects a real peer over
 * WebRTC, plays its tone through the same path and measures the result, with the puller's trace
 * lines showing that leftovers were used.
 */
#include "media/audio/pc2_audio_puller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "base/testing/instance_capture.h"
#include "platform/testing/line_process.h"
#include "platform/testing/xrtc_json_signalling.h"
#include "platform/testing/xrtc_media.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/testing/xrtc_vp8.h"

namespace vopa {
namespace {

// One frame is 4 bytes, so a 10 ms chunk is 480 frames or 1920 bytes.
constexpr RDClientAudioStreamDescription kStereo48k{1, 48000, 16, 2};

TEST(Pc2AudioPuller, WithoutTheEnginesDeviceLeavesTheBufferAlone) {
    Pc2AudioPuller source(Logger::Instance()->GetComponent("session"));
    const auto puller = std::make_shared<RDClientAudioStreamPuller>();
    source.SetAudioOutput(puller);
    // 480 frames of two channels are 960 samples.
    std::vector<int16_t> buffer(960, 7);
    puller->pull(kStereo48k, 480, buffer.data());
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t s) { return s == 7; }));
}

TEST(Pc2AudioPuller, AFailedPullPlaysSilenceNotStaleSamples) {
    testing::InstanceCapture capture;
    Pc2AudioPuller source(Logger::Instance()->GetComponent("session"));
    source.SetAudioDeviceModule(xrtc::VopaAudioDeviceModule::Create());  // playout is off: every pull fails
    const auto puller = std::make_shared<RDClientAudioStreamPuller>();
    source.SetAudioOutput(puller);
    // The two sizes fail on different paths: 1000 frames hold a whole chunk, so the direct pull
    // into the buffer fails and silences all 1000; 240 frames are less than a chunk, so the pull
    // into the scratch buffer fails. Each request stops at its first failed chunk, hence two log
    // lines in all.
    for (const uint32_t frames : {1000u, 240u}) {
        std::vector<int16_t> buffer(frames * 2, 7);
        puller->pull(kStereo48k, frames, buffer.data());
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t s) { return s == 0; })) << frames;
    }
    const auto texts = capture.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Pull audio failed"), 2);
}

TEST(Pc2AudioPuller, FollowsOnlyTheLatestPuller) {
    Pc2AudioPuller source(Logger::Instance()->GetComponent("session"));
    source.SetAudioDeviceModule(xrtc::VopaAudioDeviceModule::Create());
    const auto first = std::make_shared<RDClientAudioStreamPuller>();
    const auto second = std::make_shared<RDClientAudioStreamPuller>();
    source.SetAudioOutput(first);
    source.SetAudioOutput(second);
    std::vector<int16_t> buffer(960, 7);
    first->pull(kStereo48k, 480, buffer.data());
    EXPECT_EQ(buffer[0], 7);
    // Playout is off here too, so the silence proves that this request reached PullAudio, while
    // the 7 left by the first puller proves that its request did not.
    second->pull(kStereo48k, 480, buffer.data());
    EXPECT_EQ(buffer[0], 0);
}

// python3-aiortc sends a 440 Hz Opus tone; the playback's pulls of 5 ms,
// served from 10 ms chunks and leftovers, hand it on unbroken.
TEST(Pc2AudioPullerWithAiortc, PullsThePeersToneThroughLeftovers) {
    using platform::testing::XrtcHandle;
    platform::testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_MEDIA_PEER});
    ASSERT_TRUE(aiortc.started()) << "python3-aiortc peer did not start";
    platform::testing::Vp8CodecLog codecs;
    platform::testing::Vp8EncoderFactory encoders(codecs);
    platform::testing::Vp8DecoderFactory decoders(codecs);
    // The factory and the puller below get the same module; the puller can only hand on the peer's
    // sound if it pulls from the device this connection plays into.
    const xrtc::VopaAudioDeviceModule module = xrtc::VopaAudioDeviceModule::Create();
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(
        XRTC_PeerConnectionFactory_Create(module.get(), encoders.handle(), decoders.handle(), nullptr, nullptr));
    platform::testing::XrtcEvents events;
    auto peer = std::make_unique<platform::testing::XrtcPeer>(factory.get(), events);
    XrtcHandle<XRTC_VideoTrackSourceOpaque> videoSource(XRTC_VideoTrackSource_Create());
    XrtcHandle<XRTC_AudioSourceOpaque> audioSource(XRTC_AudioSource_Create());
    XrtcHandle<XRTC_VideoTrackOpaque> video(
        XRTC_PeerConnectionFactory_CreateVideoTrack(factory.get(), "screen", videoSource.get()));
    XrtcHandle<XRTC_AudioTrackOpaque> audio(
        XRTC_PeerConnectionFactory_CreateAudioTrack(factory.get(), "sound", audioSource.get()));
    XrtcHandle<XRTC_MediaStreamTrackOpaque> videoTrack(XRTC_VideoTrack_To_MediaStreamTrack(video.get()));
    XrtcHandle<XRTC_MediaStreamTrackOpaque> audioTrack(XRTC_AudioTrack_To_MediaStreamTrack(audio.get()));
    XRTC_RtpTransceiverInit init{};
    init.direction = XRTC_DIRECTION_SEND_RECV;
    // Both tracks are added before the offer is made, so that it covers video and audio.
    for (const auto* track : {&videoTrack, &audioTrack}) {
        XRTC_ErrorOpaque* error = nullptr;
        XrtcHandle<XRTC_RtpTransceiverOpaque> added(
            XRTC_PeerConnection_AddTransceiver(peer->connection(), track->get(), &init, &error));
        ASSERT_TRUE(added) << platform::testing::XrtcErrorText(error);
    }
    std::string offer;
    ASSERT_EQ(platform::testing::MakeJsonOffer(*peer, offer), "");
    ASSERT_TRUE(aiortc.WriteLine(offer));
    const auto answer = aiortc.ReadLine(platform::testing::kXrtcWaitLimit);
    ASSERT_TRUE(answer);
    ASSERT_EQ(platform::testing::AcceptJsonAnswer(*peer, *answer), "");
    ASSERT_TRUE(peer->WaitForRemoteTrack("audio"));
    // With playout off the engine's pulls fail, and the puller would deliver silence.
    XRTC_PeerConnection_SetAudioPlayout(peer->connection(), true);

    testing::InstanceCapture capture;
    // The trace rule is in force only while `source` creates its log component; the count at the
    // end relies on that component keeping the level after the rules are cleared.
    Logger::Instance()->SetLevelRules({Logger::LevelRule("pc2_audiop", "trace")});
    Pc2AudioPuller source(Logger::Instance()->GetComponent("session"));
    Logger::Instance()->SetLevelRules({});
    source.SetAudioDeviceModule(module);
    const auto puller = std::make_shared<RDClientAudioStreamPuller>();
    source.SetAudioOutput(puller);
    std::vector<int16_t> played;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 400; ++i) {  // 2 s as a 5 ms device asks for it
        std::vector<int16_t> buffer(240 * 2);
        // The first request pulls a 480-frame chunk, uses 240 and stores 240 in the ring; the next
        // is served from the ring without asking the engine. This pattern then repeats.
        puller->pull(kStereo48k, 240, buffer.data());
        played.insert(played.end(), buffer.begin(), buffer.end());
        // Sleeping until a time counted from `start` keeps delays of single rounds from adding up,
        // so the requests keep the pace of a real device.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(5 * (i + 1)));
    }
    // The 400 requests give 96000 frames, or 2 s. Only the last 48000 frames are judged, which
    // leaves the stream one second to get going.
    const std::vector<int16_t> settled(played.end() - 48000 * 2, played.end());
    EXPECT_GT(platform::testing::RootMeanSquare(settled), 1000);
    for (int32_t channel : {0, 1}) {
        EXPECT_NEAR(platform::testing::ToneFrequency(settled, 2, channel, 48000), 440, 10);
    }
    // Every second pull of 5 ms is served from the leftover half of a 10 ms chunk.
    const auto texts = capture.texts();
    // With no failed chunk, 200 of the 400 requests find leftovers. A failed chunk puts nothing
    // into the ring, so the limit of 100 leaves room for failures at the start.
    EXPECT_GE(std::count(texts.begin(), texts.end(), "We have leftover frames: 240"), 100);
    // Destroys the peer while the tracks, the sources and the puller still exist; at the end of
    // the scope it would outlive them, as it was declared earlier.
    peer.reset();
}

}  // namespace
}  // namespace vopa
