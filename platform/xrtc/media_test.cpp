// Media between two engines: a program-fed video source encoded by the
// program's VP8 encoder, decoded by the program's decoder and seen in a
// sink; a tone from a program audio source pulled as playout on the other
// side; senders' RTP parameters and codec requests.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/xrtc_media.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/testing/xrtc_vp8.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

using testing::XrtcErrorText;
using testing::XrtcHandle;

// The pumps send these values and the far end is checked against them with some room, 3 for the
// luma and 10 Hz for the tone, because the codecs are lossy.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr uint8_t kLuma = 100;
constexpr double kTone = 440;

// What the encoder selector of a sender was told; it answers a broken
// encoder with `answer` when one is set.
struct SelectorLog {
    explicit SelectorLog(testing::XrtcEvents& recorded) : events(recorded) {}
    testing::XrtcEvents& events;
    // The callbacks change these only inside events.Record, and the tests read them inside
    // WaitUntil or Access, so both sides go through the same events object.
    std::vector<std::string> currentEncoders;
    std::vector<int64_t> bitrates;
    int encoderBroken = 0;
    // Set before the selector is built, as the callbacks may read it from then on; null means that
    // a broken encoder gets no answer.
    const char* answer = nullptr;
};

// A selector whose registrations record into `log`.
class RecordingSelector {
public:
    explicit RecordingSelector(SelectorLog& log) : handle_(XRTC_VopaVideoEncoderSelector_Create(&log)) {
        registrations_.emplace_back(XRTC_AddCallback_VopaVideoEncoderSelector_OnCurrentEncoder(
            handle_.get(), &log, [](void* context, XRTC_SdpVideoFormatOpaque* format) {
                auto& selected = *static_cast<SelectorLog*>(context);
                XrtcHandle<XRTC_StringOpaque> name(XRTC_SdpVideoFormat_GetName(format));
                std::string text = testing::XrtcText(name.get());
                selected.events.Record([&] { selected.currentEncoders.push_back(text); });
            }));
        registrations_.emplace_back(XRTC_AddCallback_VopaVideoEncoderSelector_OnAvailableBitrate(
            handle_.get(), &log, [](void* context, int64_t bitrate, XRTC_SdpVideoFormatOpaque**) {
                auto& selected = *static_cast<SelectorLog*>(context);
                selected.events.Record([&] { selected.bitrates.push_back(bitrate); });
            }));
        registrations_.emplace_back(XRTC_AddCallback_VopaVideoEncoderSelector_OnEncoderBroken(
            handle_.get(), &log, [](void* context, XRTC_SdpVideoFormatOpaque** answer) {
                auto& selected = *static_cast<SelectorLog*>(context);
                selected.events.Record([&] {
                    ++selected.encoderBroken;
                    // The call is counted even when there is no answer, and then the engine's
                    // place stays as it was.
                    if (!selected.answer) return;
                    // Only the name is held in a handle. The format is stored as a plain pointer,
                    // because a handle would release it before the engine could use it.
                    XrtcHandle<XRTC_StringOpaque> name(XRTC_String_Create(selected.answer));
                    *answer = XRTC_SdpVideoFormat_Create(name.get(), 0, nullptr, nullptr);
                });
            }));
    }
    XRTC_VopaVideoEncoderSelectorOpaque* get() const { return handle_.get(); }

private:
    XrtcHandle<XRTC_VopaVideoEncoderSelectorOpaque> handle_;
    // Declared after handle_ and so destroyed before it: the callbacks end first, then the
    // selector goes.
    std::vector<XrtcHandle<void>> registrations_;
};

class XrtcMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING);
        // The frame counters are static and run on from test to test, so each test notes where
        // they stood. If 40 were made before and 100 after, deleted must also have grown by 60.
        framesMade_ = testing::TestFrame::made.load();
        framesDeleted_ = testing::TestFrame::deleted.load();
    }
    void TearDown() override {
        // Every native buffer the engine was given was deleted, once.
        EXPECT_EQ(testing::TestFrame::made - framesMade_, testing::TestFrame::deleted - framesDeleted_);
        // Runs after the test's factories and peers are gone, so a codec without its matching end
        // was left behind.
        EXPECT_EQ(codecs_.encoders.load(), codecs_.encodersDone.load());
        EXPECT_EQ(codecs_.decoders.load(), codecs_.decodersDone.load());
        EXPECT_EQ(XRTC_Object_GetLiveCount(), 0);
    }

    testing::Vp8CodecLog codecs_;
    int64_t framesMade_ = 0;
    int64_t framesDeleted_ = 0;
};

// The sending side: a factory with the program's VP8 encoder, a video and
// an audio track of program sources, each on a send-only transceiver.
struct Sender {
    // The members are built in the order of their declaration, and that order matters: the factory
    // takes the encoders' handle, and the peer takes the factory.
    explicit Sender(testing::Vp8CodecLog& codecs, testing::XrtcEvents& events)
        : encoders(codecs),
          factory(XRTC_PeerConnectionFactory_Create(nullptr, encoders.handle(), nullptr, nullptr, nullptr)),
          peer(std::make_unique<testing::XrtcPeer>(factory.get(), events)),
          videoSource(XRTC_VideoTrackSource_Create()),
          audioSource(XRTC_AudioSource_Create()) {}
    // Left to the declaration order, the transceivers and sources would go first while the peer
    // still ran; this closes the peer before them.
    ~Sender() { peer.reset(); }

    // Returns an empty string on success, else the reason. The track handles end with the call;
    // the transceivers keep the tracks themselves alive.
    std::string AddTracks() {
        XrtcHandle<XRTC_VideoTrackOpaque> video(
            XRTC_PeerConnectionFactory_CreateVideoTrack(factory.get(), "screen", videoSource.get()));
        XrtcHandle<XRTC_MediaStreamTrackOpaque> videoTrack(XRTC_VideoTrack_To_MediaStreamTrack(video.get()));
        XrtcHandle<XRTC_AudioTrackOpaque> audio(
            XRTC_PeerConnectionFactory_CreateAudioTrack(factory.get(), "sound", audioSource.get()));
        XrtcHandle<XRTC_MediaStreamTrackOpaque> audioTrack(XRTC_AudioTrack_To_MediaStreamTrack(audio.get()));
        XRTC_RtpTransceiverInit init{};
        init.direction = XRTC_DIRECTION_SEND_ONLY;
        std::strcpy(init.stream_id, "desktop");
        // Video is added first and audio second. The codec test relies on this when it takes index
        // 0 of the listed transceivers as video and index 1 as audio.
        for (auto [track, kept] : {std::pair{videoTrack.get(), &videoTransceiver},
                                   std::pair{audioTrack.get(), &audioTransceiver}}) {
            XRTC_ErrorOpaque* error = nullptr;
            *kept = XrtcHandle(XRTC_PeerConnection_AddTransceiver(peer->connection(), track, &init, &error));
            if (!*kept) return "transceiver refused: " + XrtcErrorText(error);
        }
        return {};
    }

    testing::Vp8EncoderFactory encoders;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory;
    std::unique_ptr<testing::XrtcPeer> peer;
    XrtcHandle<XRTC_VideoTrackSourceOpaque> videoSource;
    XrtcHandle<XRTC_AudioSourceOpaque> audioSource;
    XrtcHandle<XRTC_RtpTransceiverOpaque> videoTransceiver;
    XrtcHandle<XRTC_RtpTransceiverOpaque> audioTransceiver;
};

// The receiving side: the program's VP8 decoder and a pulled audio device.
struct Receiver {
    // No video encoder factory is given here, and the sender gives no decoder factory, so the
    // program's encoder can run only on the sending side and its decoder only on the receiving
    // side.
    explicit Receiver(testing::Vp8CodecLog& codecs, testing::XrtcEvents& events)
        : decoders(codecs),
          audioDevice(XRTC_VopaAudioDeviceModule_Create()),
          audioDecoders(XRTC_VopaAudioDecoderFactory_Create()),
          factory(XRTC_PeerConnectionFactory_Create(audioDevice.get(), nullptr, decoders.handle(), audioDecoders.get(),
                                                    nullptr)),
          peer(std::make_unique<testing::XrtcPeer>(factory.get(), events)) {}
    // Closes the peer while the factory, the audio device and the decoders it draws on still
    // exist.
    ~Receiver() { peer.reset(); }

    testing::Vp8DecoderFactory decoders;
    XrtcHandle<XRTC_VopaAudioDeviceModuleOpaque> audioDevice;
    XrtcHandle<XRTC_VopaAudioDecoderFactoryOpaque> audioDecoders;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory;
    std::unique_ptr<testing::XrtcPeer> peer;
};

// Also asks for no minimum jitter delay, so that frames and sound come through soon. EXPECT is
// used because ASSERT needs a function that returns void.
XrtcHandle<XRTC_MediaStreamTrackOpaque> TrackOf(XRTC_RtpTransceiverOpaque* transceiver) {
    XrtcHandle<XRTC_RtpReceiverOpaque> receiver(XRTC_RtpTransceiver_GetReceiver(transceiver));
    EXPECT_EQ(XrtcErrorText(XRTC_RtpReceiver_SetJitterBufferMinimumDelay(receiver.get(), 0.0)), "");
    return XrtcHandle(XRTC_RtpReceiver_GetTrack(receiver.get()));
}

TEST_F(XrtcMediaTest, ProgramCodecsCarryVideoAndPulledPlayoutHoldsTheTone) {
    testing::XrtcEvents events;
    Sender sender(codecs_, events);
    Receiver receiver(codecs_, events);
    ASSERT_EQ(sender.AddTracks(), "");

    SelectorLog selected(events);
    // Declared after its log, so the registrations end before the log does; the peers go only
    // later and may still be calling until then.
    RecordingSelector selector(selected);
    XrtcHandle<XRTC_RtpSenderOpaque> videoSender(XRTC_RtpTransceiver_GetSender(sender.videoTransceiver.get()));
    // Set before the peers connect, so that the first choice of encoder is already reported.
    ASSERT_EQ(XrtcErrorText(XRTC_RtpSender_SetVopaVideoEncoderSelector(videoSender.get(), selector.get())), "");
    ASSERT_EQ(XrtcErrorText(XRTC_RtpSender_SetDegredationPreference(videoSender.get(), XRTC_DEGRADATION_BALANCED)),
              "");

    ASSERT_EQ(testing::ConnectXrtcPeers(*sender.peer, *receiver.peer, events), "");
    XrtcHandle<XRTC_RtpTransceiverOpaque> remoteVideo = receiver.peer->WaitForRemoteTrack("video");
    XrtcHandle<XRTC_RtpTransceiverOpaque> remoteAudio = receiver.peer->WaitForRemoteTrack("audio");
    ASSERT_TRUE(remoteVideo && remoteAudio);
    XrtcHandle<XRTC_MediaStreamTrackOpaque> videoTrack = TrackOf(remoteVideo.get());
    XrtcHandle<XRTC_MediaStreamTrackOpaque> audioTrack = TrackOf(remoteAudio.get());
    EXPECT_EQ(testing::TrackId(videoTrack.get()), "screen");
    EXPECT_EQ(testing::TrackId(audioTrack.get()), "sound");
    XRTC_PeerConnection_SetAudioPlayout(receiver.peer->connection(), true);

    testing::XrtcVideoCollector collector(videoTrack.get(), events);
    std::vector<int16_t> playout;
    {
        testing::XrtcVideoPump video(sender.videoSource.get(), kWidth, kHeight, kLuma);
        testing::XrtcTonePump tone(sender.audioSource.get(), kTone);
        // Video has to flow before playout is pulled, and both pumps go on feeding during the
        // pull, so the tone lasts through all of it.
        ASSERT_TRUE(collector.WaitForFrames(30));
        playout = testing::PullPlayout(receiver.audioDevice.get(), 48000, 2, std::chrono::milliseconds(1500));
    }
    EXPECT_NEAR(collector.lastLuma(), kLuma, 3);
    EXPECT_EQ(collector.foreignFrames(), 0);
    EXPECT_GT(codecs_.framesEncoded.load(), 0);
    EXPECT_GT(codecs_.framesDecoded.load(), 0);
    EXPECT_EQ(codecs_.decodeFailures.load(), 0);
    // These reports come in the engine's own time, so the test waits for one of each before
    // looking at them.
    EXPECT_TRUE(events.WaitUntil([&] { return !selected.currentEncoders.empty() && !selected.bitrates.empty(); }));
    events.Access([&] {
        EXPECT_EQ(selected.currentEncoders.front(), "VP8");
        EXPECT_GT(selected.bitrates.back(), 0);
        EXPECT_EQ(selected.encoderBroken, 0);
    });

    // 1.5 seconds of 48000 frames with 2 channels are 144000 samples. The assertion also guards
    // the next step, which goes back 96000 samples from the end.
    ASSERT_EQ(playout.size(), 48000u * 2 * 3 / 2);
    // The last second: past the jitter buffer's start.
    const std::vector<int16_t> settled(playout.end() - 48000 * 2, playout.end());
    // Rules out near silence first, in which a frequency would mean nothing.
    EXPECT_GT(testing::RootMeanSquare(settled), 1000);
    for (int32_t channel : {0, 1}) EXPECT_NEAR(testing::ToneFrequency(settled, 2, channel, 48000), kTone, 10);
}

TEST_F(XrtcMediaTest, BrokenEncoderAsksTheSelectorAndTakesItsAnswer) {
    testing::XrtcEvents events;
    Sender sender(codecs_, events);
    Receiver receiver(codecs_, events);
    ASSERT_EQ(sender.AddTracks(), "");
    SelectorLog selected(events);
    selected.answer = "VP8";
    RecordingSelector selector(selected);
    XrtcHandle<XRTC_RtpSenderOpaque> videoSender(XRTC_RtpTransceiver_GetSender(sender.videoTransceiver.get()));
    ASSERT_EQ(XrtcErrorText(XRTC_RtpSender_SetVopaVideoEncoderSelector(videoSender.get(), selector.get())), "");
    ASSERT_EQ(testing::ConnectXrtcPeers(*sender.peer, *receiver.peer, events), "");
    XrtcHandle<XRTC_RtpTransceiverOpaque> remoteVideo = receiver.peer->WaitForRemoteTrack("video");
    ASSERT_TRUE(remoteVideo);
    XrtcHandle<XRTC_MediaStreamTrackOpaque> videoTrack = TrackOf(remoteVideo.get());
    testing::XrtcVideoCollector collector(videoTrack.get(), events);

    testing::XrtcVideoPump video(sender.videoSource.get(), kWidth, kHeight, kLuma);
    ASSERT_TRUE(collector.WaitForFrames(10));
    codecs_.failEncodes = true;
    EXPECT_TRUE(events.WaitUntil([&] { return selected.encoderBroken > 0; }));
    // Must be cleared before the last wait, since with every encode failing no new frame would
    // arrive.
    codecs_.failEncodes = false;
    // The answer (the format in use) keeps VP8 going; its handle was taken
    // over, as the live-object count at the end shows.
    const int64_t seen = collector.frames();
    // Counts are totals since the start: with 25 frames seen, this waits for the 35th.
    EXPECT_TRUE(collector.WaitForFrames(seen + 10));
}

TEST_F(XrtcMediaTest, SendersListTheNegotiatedCodecsAtTheRecordsOffsets) {
    testing::XrtcEvents events;
    Sender sender(codecs_, events);
    Receiver receiver(codecs_, events);
    ASSERT_EQ(sender.AddTracks(), "");
    ASSERT_EQ(testing::ConnectXrtcPeers(*sender.peer, *receiver.peer, events), "");

    XRTC_RtpTransceiverOpaque* listed[64] = {};
    // Two of the 64 places are filled; the check comes first because the next lines take over
    // exactly two pointers.
    ASSERT_EQ(XRTC_PeerConnection_GetTransceivers(sender.peer->connection(), listed, 64), 2);
    std::vector<XrtcHandle<XRTC_RtpTransceiverOpaque>> transceivers;
    for (XRTC_RtpTransceiverOpaque* transceiver : {listed[0], listed[1]}) transceivers.emplace_back(transceiver);
    XrtcHandle<XRTC_RtpSenderOpaque> audioSender(XRTC_RtpTransceiver_GetSender(transceivers[1].get()));
    XrtcHandle<XRTC_MediaStreamTrackOpaque> audioTrack(XRTC_RtpSender_GetTrack(audioSender.get()));
    ASSERT_EQ(testing::TrackKind(audioTrack.get()), "audio");
    EXPECT_EQ(testing::TrackId(audioTrack.get()), "sound");

    // Read as the program does: by byte offset.
    auto parameters = std::make_unique<XRTC_RtpParameters>(XRTC_RtpSender_GetParameters(audioSender.get()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(parameters.get());
    int32_t count = 0;
    // The codec list starts at 128 with 2102 bytes an entry, and 32 entries end at 128 + 2102 * 32
    // = 67392, where the count lies.
    std::memcpy(&count, bytes + 67392, sizeof count);
    ASSERT_GT(count, 0);
    int stereoOpus = -1;
    for (int index = 0; index < count; ++index) {
        const uint8_t* entry = bytes + 128 + 2102 * index;
        int32_t channels = 0;
        // In entry 0 this number lies at byte 174, which is no multiple of 4, so it is copied out
        // instead of read through a pointer.
        std::memcpy(&channels, entry + 46, sizeof channels);
        // Byte 45 tells whether the channel count at 46 is set, so both are checked. The loop has
        // no break: the last match wins.
        if (std::strcmp(reinterpret_cast<const char*>(entry), "opus") == 0 && entry[45] && channels == 2) {
            stereoOpus = index;
        }
    }
    ASSERT_GE(stereoOpus, 0);

    // Requesting it the program's way is taken; a codec never negotiated is not.
    auto* raw = reinterpret_cast<uint8_t*>(parameters.get());
    std::strcpy(reinterpret_cast<char*>(raw + 67572), "opus");
    // Copies the entry from byte 36 to its end, 36 + 2066 = 2102. The target runs to 67572 + 32 +
    // 2066 = 69670, just where the byte set next lies.
    std::memcpy(raw + 67572 + 32, bytes + 128 + 2102 * stereoOpus + 36, 2066);
    raw[69670] = 1;
    EXPECT_EQ(XrtcErrorText(XRTC_RtpSender_SetParameters(audioSender.get(), parameters.get())), "");
    // Taken at the next negotiation: the sender then sends with the requested codec first.
    std::strcpy(parameters->requested_codec.name, "G722");
    // The record still holds the clock rate, channels and parameters of stereo opus, which do not
    // fit G722, so they are marked absent and the name alone is asked for.
    parameters->requested_codec.has_num_channels = 0;
    parameters->requested_codec.parameter_count = 0;
    parameters->requested_codec.has_clock_rate = 0;
    ASSERT_EQ(XrtcErrorText(XRTC_RtpSender_SetParameters(audioSender.get(), parameters.get())), "");
    ASSERT_EQ(testing::NegotiateXrtcPeers(*sender.peer, *receiver.peer), "");
    // Read afresh, because the earlier record is a copy and still shows the codecs from before
    // this negotiation.
    EXPECT_STREQ(std::make_unique<XRTC_RtpParameters>(XRTC_RtpSender_GetParameters(audioSender.get()))->codecs[0].name,
                 "G722");
    std::strcpy(parameters->requested_codec.name, "multiopus");
    // Set again after being cleared for G722, so that the 6 channels count as part of the request.
    parameters->requested_codec.has_num_channels = 1;
    parameters->requested_codec.num_channels = 6;
    EXPECT_NE(XrtcErrorText(XRTC_RtpSender_SetParameters(audioSender.get(), parameters.get())), "");

    XrtcHandle<XRTC_RtpSenderOpaque> videoSender(XRTC_RtpTransceiver_GetSender(transceivers[0].get()));
    const auto video = std::make_unique<XRTC_RtpParameters>(XRTC_RtpSender_GetParameters(videoSender.get()));
    ASSERT_GT(video->codec_count, 0);
    EXPECT_STREQ(video->codecs[0].name, "VP8");
    EXPECT_EQ(video->codecs[0].kind, 1);
    EXPECT_EQ(XrtcErrorText(XRTC_PeerConnection_SetBitrate(sender.peer->connection(), 300000, 20000000, 500000)),
              "");
}

// Debian's libwebrtc is built without the RTC event log: starting one is
// refused, and the refused output is let go.
TEST_F(XrtcMediaTest, EventLogStartIsRefusedByThisLibwebrtc) {
    testing::XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    testing::XrtcPeer peer(factory.get(), events);
    XrtcHandle<XRTC_EventLogOutputOpaque> output(XRTC_EventLogOutput_Create(nullptr));
    XrtcHandle<void> isActive(
        XRTC_AddCallback_EventLogOutput_IsActive(output.get(), nullptr, [](void*, bool* active) { *active = true; }));
    EXPECT_EQ(XrtcErrorText(XRTC_StartRtcEventLog(peer.connection(), output.get(), 100)),
              "event log not started");
}

TEST_F(XrtcMediaTest, FactoriesComeAndGoWithoutLeaks) {
    // Five rounds, each with its own set of objects, all gone by the end of the round in reverse
    // order: peer first, codec factories last. Whatever a round left behind would show in
    // TearDown's counts.
    for (int round = 0; round < 5; ++round) {
        testing::Vp8EncoderFactory encoders(codecs_);
        testing::Vp8DecoderFactory decoders(codecs_);
        XrtcHandle<XRTC_VopaAudioDeviceModuleOpaque> audioDevice(XRTC_VopaAudioDeviceModule_Create());
        XrtcHandle<XRTC_VopaAudioDecoderFactoryOpaque> audioDecoders(XRTC_VopaAudioDecoderFactory_Create());
        const int32_t surround[] = {2, 510000};
        XRTC_VopaAudioDecoderFactory_SetCodecs(audioDecoders.get(), surround, 1);
        XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(XRTC_PeerConnectionFactory_Create(
            audioDevice.get(), encoders.handle(), decoders.handle(), audioDecoders.get(), nullptr));
        ASSERT_TRUE(factory);
        testing::XrtcEvents events;
        testing::XrtcPeer peer(factory.get(), events);
        ASSERT_TRUE(peer.connection());
        // Nothing plays before playout starts.
        int16_t samples[480 * 2] = {};
        // 480 frames at 48000 Hz are 10 ms, and with 2 channels of 16 bits they fill the 960
        // samples exactly.
        EXPECT_FALSE(XRTC_AudioDeviceModule_Pull(audioDevice.get(), 16, 48000, 2, 480, samples));
    }
}

TEST_F(XrtcMediaTest, BuiltInFormatListsFillAtMostTheGivenPlaces) {
    const int32_t count = XRTC_VopaVideoDecoderFactory_GetNumBuiltInSupportedVideoFormats();
    ASSERT_GT(count, 1);
    // With 4 formats there are 5 places and 3 are asked for: indexes 0 to 2 are filled, and index
    // 3 must still be null, although the array has room for it.
    std::vector<XRTC_SdpVideoFormatOpaque*> formats(count + 1, nullptr);
    EXPECT_EQ(XRTC_VopaVideoDecoderFactory_GetBuiltInSupportedVideoFormats(count - 1, formats.data()), count - 1);
    EXPECT_EQ(formats[count - 1], nullptr);
    bool vp8 = false;
    for (XRTC_SdpVideoFormatOpaque* format : formats) {
        if (!format) continue;
        XrtcHandle<XRTC_StringOpaque> name(XRTC_SdpVideoFormat_GetName(format));
        vp8 = vp8 || testing::XrtcText(name.get()) == "VP8";
        // Each listed format is a reference handed to the caller, and TearDown would count one
        // that is not released.
        XRTC_Object_Release(format);
    }
    EXPECT_TRUE(vp8);
    EXPECT_GT(XRTC_VopaVideoEncoderFactory_GetNumBuiltInSupportedVideoFormats(), 0);
}

TEST_F(XrtcMediaTest, NativeBufferDeleteCallbackRunsOnceWhenTheLastReferenceGoes) {
    int deletions = 0;
    XRTC_NativeVideoFrameBufferOpaque* native = XRTC_NativeVideoFrameBuffer_Create(nullptr);
    XRTC_NativeVideoFrameBuffer_SetUserData(native, &deletions);
    XRTC_NativeVideoFrameBuffer_SetResolution(native, 64, 48);
    XRTC_AddCallback_NativeVideoFrameBuffer_OnDelete(native, &deletions,
                                                     [](void* context) { ++*static_cast<int*>(context); });
    XRTC_VideoFrameBufferOpaque* buffer = XRTC_NativeVideoFrameBuffer_ToVideoFrameBuffer(native);
    // Drops the first reference; buffer now keeps the native object alive.
    XRTC_Object_Release(native);
    EXPECT_EQ(XRTC_VideoFrameBuffer_GetWidth(buffer), 64);
    EXPECT_EQ(XRTC_VideoFrameBuffer_GetHeight(buffer), 48);
    // Goes back from the general buffer to the native one and takes a reference of its own, so the
    // object survives the release of buffer.
    XRTC_NativeVideoFrameBufferOpaque* again = XRTC_NativeVideoFrameBuffer_FromVideoFrameBuffer(buffer);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(XRTC_NativeVideoFrameBuffer_GetUserData(again), &deletions);
    XRTC_Object_Release(buffer);
    EXPECT_EQ(deletions, 0);
    XRTC_Object_Release(again);
    EXPECT_EQ(deletions, 1);
}

}  // namespace
}  // namespace vopa::platform
