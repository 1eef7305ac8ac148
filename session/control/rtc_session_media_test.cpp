/*
 * Runs RtcSessionMedia inside a real RtcSession whose peer connection, desktop and runner are test
 * doubles. Requests come in as control messages, as control signals, or as events raised on the
 * fake peer. What the session did with them is then read back from the calls the fakes recorded,
 * the log sink and the disconnect recorder. Each test calls Start before raising anything, because
 * that is where the session subscribes to control and peer. A fake notes a call before answering
 * it, so refused calls show up in the lists too.
 */
#include "session/control/rtc_session_media.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"
#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_thread_runner.h"
#include "media/pooled_storage_factory.h"
#include "peer/testing/fake_rtc_peer.h"
#include "session/control/rtc_session.h"
#include "session/control/testing/force_disconnect_recorder.h"

namespace vopa {
namespace {

using Suspension = testing::FakeRtcPeer::Suspension;

// A back-end that can change the audio codec.
class AudioCodecPeer : public testing::FakeRtcPeer {
public:
    // The defaulted equality lets a test compare the whole list of calls at once, so an extra,
    // missing or reordered call fails as well as a wrong value.
    struct AudioCodec {
        std::string streamId;
        int32_t codec;
        friend bool operator==(const AudioCodec&, const AudioCodec&) = default;
    };
    // Records first and answers afterwards. With audioCodecAnswer false the call is still in the
    // list, which separates "the peer refused" from "the peer was never asked".
    bool SetAudioCodec(const std::string& streamId, int32_t codec) override {
        audioCodecs.push_back({streamId, codec});
        return audioCodecAnswer;
    }
    std::vector<AudioCodec> audioCodecs;
    bool audioCodecAnswer = true;
};
using AudioCodec = AudioCodecPeer::AudioCodec;

// Writes to a list that it doesn't own. The session may keep or destroy the extension, and the
// test can still read the list, provided the owner of the list outlives the extension.
class RecordingExtension : public RtcControlExtension {
public:
    explicit RecordingExtension(std::vector<std::shared_ptr<RtcControl>>& attached) : attached_(attached) {}
    void SetControl(std::shared_ptr<RtcControl> control) override { attached_.push_back(std::move(control)); }

private:
    std::vector<std::shared_ptr<RtcControl>>& attached_;
};

// A decoder factory of ours whose decoders report to the control.
class RecordingDecoderFactory : public VideoDecoderFactoryInterface, public RecordingExtension {
public:
    explicit RecordingDecoderFactory(std::vector<std::shared_ptr<RtcControl>>& attached)
        : RecordingExtension(attached) {}
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override { return {}; }
    std::unique_ptr<xrtc::VopaVideoDecoderBase> CreateDecoder(const xrtc::SdpVideoFormat&) override { return nullptr; }
    void ApplySessionSettings(const SessionSettings& applied) override { settings.push_back(applied); }
    std::vector<SessionSettings> settings;
};

class DecoderFactoryPeer : public AudioCodecPeer {
public:
    VideoDecoderFactoryInterface* GetVideoDecoderFactory() override { return &factory; }
    // Declared before the factory, which binds a reference to it: members are built in this order
    // and destroyed in reverse.
    std::vector<std::shared_ptr<RtcControl>> attached;
    RecordingDecoderFactory factory{attached};
};

class FakeVideoSource : public VideoSource {
public:
    void Start() override {}
    void Stop() override {}
};

// Stands in for the side that shares its desktop. It keeps one list per extension kind, so a test
// can tell which of the capture, clipboard and video extensions was given the control, and how
// often.
class FakeDesktop : public DesktopInterface {
public:
    std::unique_ptr<RtcControlExtension> CreateClipboardExtension() override {
        return std::make_unique<RecordingExtension>(clipboardAttached);
    }
    // Each call makes a new source that the caller owns, while the extension is passed by address
    // and stays a member here. The desktop must therefore outlive whoever uses that pointer.
    Video GetVideoSource() override {
        ++videoSources;
        return {std::make_unique<FakeVideoSource>(), &videoExtension};
    }
    // The count goes up although no track is returned, so a test can see whether the desktop's
    // sound was asked for at all.
    rtc::scoped_refptr<webrtc::AudioTrackInterface> GetAudioSource() override {
        ++audioSources;
        return nullptr;
    }
    std::unique_ptr<RtcControlExtension> CreateCaptureExtension() override {
        return std::make_unique<RecordingExtension>(captureAttached);
    }
    std::shared_ptr<RDClientAudioStreamPuller> GetAudioOutput() override { return nullptr; }

    std::vector<std::shared_ptr<RtcControl>> captureAttached;
    std::vector<std::shared_ptr<RtcControl>> clipboardAttached;
    std::vector<std::shared_ptr<RtcControl>> videoAttached;
    RecordingExtension videoExtension{videoAttached};
    int videoSources = 0;
    int audioSources = 0;
};

// Sets both fields, which a request needs in order to have an effect. The test for incomplete
// messages builds its own instead.
rtcproto::MediaControlMesg MediaControl(const std::string& id, bool suspend) {
    rtcproto::MediaControlMesg message;
    message.set_track_id(id);
    message.set_suspend(suspend);
    return message;
}

class RtcSessionMediaTest : public ::testing::Test {
protected:
    RtcSessionMediaTest() {
        // Lets every component log from trace up, so that HasText can find a line whatever its
        // level.
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        // Set before Start, so that peer and session share the one manual runner.
        peer->runner = &runner;
        recorder.Watch(*control());
    }

    void Start() { session->Start(peer); }
    RtcSessionMedia& media() { return session->media(); }
    const std::shared_ptr<RtcControl>& control() { return session->control(); }

    // Takes the route of a message received from the peer. Local requests are raised through
    // OnLocalMediaControl instead, and the suspension tests depend on the two staying apart.
    void PeerMediaControl(const std::string& id, bool suspend) {
        rtcproto::ControlPeerAndEvent unit;
        *unit.mutable_peer_in()->mutable_media_control() = MediaControl(id, suspend);
        control()->ProcessMessage(unit);
    }
    void AddDesktopMediaStream(bool audio) {
        rtcproto::ControlPeerAndEvent unit;
        auto& request = *unit.mutable_peer_in()->mutable_desktop_client()->mutable_add_media_stream();
        request.set_flag_1(true);
        request.set_audio(audio);
        control()->ProcessMessage(unit);
    }
    // Returns the thread count that the maker was called with, or nullopt when the request never
    // reached the maker. The maker hands back a null encoder, since only its arguments matter
    // here. Each call installs a new maker bound to its own local result.
    std::optional<int32_t> CreateEncoder(webrtc::VideoCodecType type) {
        std::optional<int32_t> threads;
        media().SetEncoderMaker([&](const std::shared_ptr<LogComponent>&, const std::shared_ptr<RtcControl>& attached,
                                    int32_t maxThreads) {
            EXPECT_EQ(attached, control());
            threads = maxThreads;
            return std::unique_ptr<webrtc::VideoEncoder>();
        });
        std::unique_ptr<webrtc::VideoEncoder> encoder;
        peer->VideoEncoderRequested(type, encoder);
        return threads;
    }

    // The order of these members matters: the runner takes the clock, and the session takes the
    // logger, the runner and the clock. Each has to be built before its user and destroyed after
    // it.
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<AudioCodecPeer> peer = std::make_shared<AudioCodecPeer>();
    std::shared_ptr<RtcSession> session =
        std::make_shared<RtcSession>(logger->GetComponent("session"), &runner, clock.AsClock());
    testing::ForceDisconnectRecorder recorder;
};

// Start sets all three bitrates, while a request from the peer changes the maximum alone. Zero
// means the default maximum, and a value too large for int32_t is clamped: 4000000000 becomes
// 2147483647.
TEST_F(RtcSessionMediaTest, BitratesAtStartThenPeerMaximum) {
    Start();
    rtcproto::ConnectionControl request;
    control()->OnConnectionControl(request);  // no field: nothing
    // The second zero follows 8000000 to show that it brings back 20000000 and doesn't just keep
    // the last maximum.
    for (const uint32_t asked : {0u, 8000000u, 0u, 4000000000u}) {
        request.set_max_target_bitrate_bps(asked);
        control()->OnConnectionControl(request);
    }
    // One entry from Start and four from the loop; the request without the field adds none. The
    // assertion ends the test before a shorter list could be indexed.
    ASSERT_EQ(peer->bitrates.size(), 5u);
    EXPECT_EQ(peer->bitrates[0].start, 500000);
    EXPECT_EQ(peer->bitrates[0].minimum, 300000);
    EXPECT_EQ(peer->bitrates[0].maximum, 20000000);
    const std::vector<std::optional<int32_t>> maxima = {20000000, 8000000, 20000000, 2147483647};
    // Entry 0 belongs to Start, so the answer to request i is at i + 1. Start and minimum must be
    // unset there, or the request would have overwritten them.
    for (size_t i = 0; i < maxima.size(); ++i) {
        EXPECT_FALSE(peer->bitrates[i + 1].start);
        EXPECT_FALSE(peer->bitrates[i + 1].minimum);
        EXPECT_EQ(peer->bitrates[i + 1].maximum, maxima[i]);
    }
    EXPECT_TRUE(sink->HasText("Setting max target bitrate: 20000000"));
}

// A stream suspended locally can't be resumed by the peer. The one recorded suspension after three
// requests shows that both the repeated local request and the peer's resume stopped before the
// peer connection.
TEST_F(RtcSessionMediaTest, LocalSuspensionWinsOverThePeer) {
    Start();
    control()->OnLocalMediaControl(MediaControl("s", true));
    control()->OnLocalMediaControl(MediaControl("s", true));  // already suspended: not asked again
    PeerMediaControl("s", false);
    EXPECT_TRUE(sink->HasText("Stream is suspended by a local component - ignoring client request for media "
                              "control: s"));
    EXPECT_EQ(peer->suspensions, (std::vector<Suspension>{{"s", true}}));
    // Resuming locally takes "s" out of the suspended set and passes the resume on. After that the
    // peer's requests for "s" take effect again.
    control()->OnLocalMediaControl(MediaControl("s", false));
    EXPECT_TRUE(media().suspendedStreams().empty());
    PeerMediaControl("s", true);
    EXPECT_EQ(peer->suspensions, (std::vector<Suspension>{{"s", true}, {"s", false}, {"s", true}}));
}

// A local suspension counts only once the peer connection accepts it. The refused one must not
// stay in the set, or it would block the peer's own request below. Both calls are in the list
// because the fake records refused ones too.
TEST_F(RtcSessionMediaTest, RefusedLocalSuspensionLeavesThePeerInCharge) {
    Start();
    peer->suspendAnswer = false;
    control()->OnLocalMediaControl(MediaControl("s", true));
    EXPECT_TRUE(media().suspendedStreams().empty());
    peer->suspendAnswer = true;
    PeerMediaControl("s", true);
    EXPECT_EQ(peer->suspensions, (std::vector<Suspension>{{"s", true}, {"s", true}}));
}

// A message that lacks the track id or the suspend flag does nothing, whether it is local or from
// the peer.
TEST_F(RtcSessionMediaTest, MediaControlWithoutBothFieldsIsIgnored) {
    Start();
    rtcproto::MediaControlMesg idOnly;
    idOnly.set_track_id("s");
    rtcproto::MediaControlMesg suspendOnly;
    suspendOnly.set_suspend(true);
    for (const auto& message : {idOnly, suspendOnly}) {
        control()->OnLocalMediaControl(message);
        // The signal takes a mutable reference and the loop variable is const, hence the copy.
        rtcproto::MediaControlMesg copy = message;
        control()->SignalMediaControl(control().get(), copy);
    }
    EXPECT_TRUE(peer->suspensions.empty());
}

// Covers the four outcomes: a missing codec becomes 1, a known one is passed on as sent, 4 is
// rejected before the peer connection is called, and 2 is passed on but refused there. The last
// two each leave a log line.
TEST_F(RtcSessionMediaTest, AudioCodecRequests) {
    Start();
    struct Case {
        std::optional<int32_t> codec;
        bool answer;
        std::vector<AudioCodec> calls;
        const char* line;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, {{"a", 1}}, nullptr},
        {3, true, {{"a", 3}}, nullptr},
        {4, true, {}, "Unknown audio codec: 4"},
        {2, false, {{"a", 2}}, "Could not set sending audio codec for stream: a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec.value_or(-1));
        // All cases share one peer, so calls from the previous case would otherwise be counted in
        // this one.
        peer->audioCodecs.clear();
        peer->audioCodecAnswer = c.answer;
        // From the peer's bytes: stream id "a", then field 2 as sent.
        std::string bytes = "\x0a\x01" "a";
        // 0x10 is the protobuf tag for field 2 as a varint (2 << 3 | 0). One byte is enough for
        // the value as long as it stays below 128. Without a codec the field is left out
        // altogether, which is not the same as sending zero.
        if (c.codec) bytes += std::string("\x10") + static_cast<char>(*c.codec);
        rtcproto::AudioStreamEncoderControl request;
        ASSERT_TRUE(request.ParseFromString(bytes));
        control()->OnAudioStreamEncoderControl(request);
        EXPECT_EQ(peer->audioCodecs, c.calls);
        // A null line means the log isn't checked for this case, not that it has to be empty.
        if (c.line) {
            EXPECT_TRUE(sink->HasText(c.line));
        }
    }
}

// A request without an encoder id passes quietly; one that names an encoder is refused with a log
// line. The absence has to be checked first, before the second request writes that line.
TEST_F(RtcSessionMediaTest, VideoEncoderChangeIsRefused) {
    Start();
    rtcproto::VideoStreamEncoderControl request;
    request.set_track_id("v");
    control()->OnVideoStreamEncoderControl(request);
    EXPECT_FALSE(sink->HasText("Could not set video encoder"));
    request.set_encoder_id("vopa.aom.av1");
    control()->OnVideoStreamEncoderControl(request);
    EXPECT_TRUE(sink->HasText("Could not set video encoder"));
}

// The handler answers through the optional passed by reference, so the replacement can be read as
// soon as the signal returns.
TEST_F(RtcSessionMediaTest, EncoderBrokenAnswersAv1AndSelectionIsLogged) {
    Start();
    std::optional<VideoCodec> replacement;
    peer->VideoEvents.EncoderBroken("desktopvideo", replacement);
    EXPECT_EQ(replacement, kVideoCodecAV1);
    EXPECT_TRUE(sink->HasText("Encoder broken for track: desktopvideo"));
    peer->VideoEvents.CurrentEncoder("desktopvideo", kVideoCodecVP8);
    EXPECT_TRUE(sink->HasText("Using encoder for track: desktopvideo, encoder: VP8"));
}

// The fixture still holds the peer after the session is gone, so the signal can be raised with
// nobody left to answer. The optional must then stay empty.
TEST_F(RtcSessionMediaTest, EncoderBrokenAfterTheSessionLeavesTheAnswerAlone) {
    Start();
    session.reset();
    std::optional<VideoCodec> replacement;
    peer->VideoEvents.EncoderBroken("desktopvideo", replacement);
    EXPECT_FALSE(replacement);
}

// A limit of 0 counts as not set and gives the default of 16 threads; 4 is used as given. For
// H.264 the maker isn't called at all, so the helper returns nullopt.
TEST_F(RtcSessionMediaTest, EncoderThreadLimitAndCodecType) {
    Start();
    EXPECT_EQ(CreateEncoder(webrtc::kVideoCodecVP8), 16);
    media().SetEncoderThreadLimit(4);
    EXPECT_EQ(CreateEncoder(webrtc::kVideoCodecVP8), 4);
    // VP8 handed out for H.264 would be sent under the wrong name.
    EXPECT_EQ(CreateEncoder(webrtc::kVideoCodecH264), std::nullopt);
}

// The two ways of passing the limit treat 0 differently. The maker gets nullopt for it, while the
// factory settings carry the 0 itself and ask for serialised decoding even then.
TEST_F(RtcSessionMediaTest, DecoderThreadLimitZeroKeepsTheDecoderDefaults) {
    Start();
    std::vector<std::optional<int32_t>> limits;
    media().SetDecoderMaker([&](const std::shared_ptr<LogComponent>&, const std::shared_ptr<RtcControl>&,
                                const std::shared_ptr<BitmapStorageFactory>&, std::optional<int32_t> limit) {
        limits.push_back(limit);
        return std::unique_ptr<webrtc::VideoDecoder>();
    });
    std::unique_ptr<webrtc::VideoDecoder> decoder;
    peer->VideoDecoderRequested(webrtc::kVideoCodecVP8, decoder);
    media().SetDecoderThreadLimit(3);
    peer->VideoDecoderRequested(webrtc::kVideoCodecVP8, decoder);
    EXPECT_EQ(limits, (std::vector<std::optional<int32_t>>{std::nullopt, 3}));
    EXPECT_EQ(media().decoderFactorySettings().maxThreads, 3);
    media().SetDecoderThreadLimit(0);
    EXPECT_EQ(media().decoderFactorySettings().maxThreads, 0);
    EXPECT_TRUE(media().decoderFactorySettings().serializeDecoding);
}

// Storage factory and thread limit are set before Start, because that is when the peer's decoder
// factory gets its settings. The test needs a peer of its own, as the fixture's has no such
// factory, and so has to give it the runner itself.
TEST_F(RtcSessionMediaTest, StartHandsThePeersDecoderFactoryTheControlAndSettings) {
    auto decoding = std::make_shared<DecoderFactoryPeer>();
    decoding->runner = &runner;
    const auto storages = std::make_shared<PooledStorageFactory>();
    media().SetStorageFactory(storages);
    media().SetDecoderThreadLimit(2);
    session->Start(decoding);
    EXPECT_EQ(decoding->attached, (std::vector<std::shared_ptr<RtcControl>>{control()}));
    ASSERT_EQ(decoding->factory.settings.size(), 1u);
    EXPECT_EQ(decoding->factory.settings[0].maxThreads, 2);
    EXPECT_TRUE(decoding->factory.settings[0].serializeDecoding);
    EXPECT_EQ(decoding->factory.settings[0].storageFactory, storages);
}

// The view right is granted so that the request gets as far as asking for a desktop. Nobody is
// connected to provide one, and the failure isn't remembered: the second request asks again and
// forces a second disconnect.
TEST_F(RtcSessionMediaTest, DesktopMediaRequestWithoutProviderForcesDisconnectEachTime) {
    Start();
    control()->accessMask().SetBits(AccessMask::kView);
    AddDesktopMediaStream(false);
    AddDesktopMediaStream(false);
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_EQ(recorder.errors[1].code(), rtcproto::ErrorMesg::CODE_DESKTOP_INTERFACE_FAILED);
    EXPECT_EQ(recorder.errors[1].text(), "Failed to create desktop interface");
    EXPECT_TRUE(peer->addedStreams.empty());
}

// Without the view right the request ends before anyone is asked for a desktop. It is dropped
// silently and, unlike a missing provider, doesn't force a disconnect.
TEST_F(RtcSessionMediaTest, DesktopMediaRequestWithoutViewRightIsDropped) {
    Start();
    int asked = 0;
    auto connection = media().OnRequestDesktopInterface.connect([&](std::shared_ptr<DesktopInterface>&) { ++asked; });
    AddDesktopMediaStream(false);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(recorder.errors.empty());
}

// The first request sets up the stream, the extensions and the SAS injector; the second finds them
// in place and adds nothing. That is why the counts and lists below hold one entry after two
// requests.
TEST_F(RtcSessionMediaTest, DesktopMediaRequestServedOnce) {
    Start();
    auto desktop = std::make_shared<FakeDesktop>();
    // The provider answers by storing its desktop through the reference it is given.
    auto connection = media().OnRequestDesktopInterface.connect(
        [&](std::shared_ptr<DesktopInterface>& slot) { slot = desktop; });
    control()->accessMask().SetBits(AccessMask::kView | AccessMask::kClipboard);
    EXPECT_TRUE(control()->SignalInput.is_empty());
    AddDesktopMediaStream(true);
    EXPECT_FALSE(control()->SignalInput.is_empty());  // the SAS injector listens now
    AddDesktopMediaStream(true);
    EXPECT_TRUE(recorder.errors.empty());
    ASSERT_EQ(peer->addedStreams.size(), 1u);
    EXPECT_EQ(peer->addedStreams[0].streamLabel, "desktop");
    EXPECT_EQ(peer->addedStreams[0].videoId, "desktopvideo");
    EXPECT_EQ(peer->addedStreams[0].audioId, "desktopaudio");
    EXPECT_TRUE(peer->addedStreams[0].startSuspended);
    EXPECT_EQ(desktop->videoSources, 1);
    EXPECT_EQ(desktop->audioSources, 0);  // capturing the desktop's sound is not allowed
    // Comparing with a one-element list checks both that the session's own control was attached
    // and that the second request didn't attach it again.
    EXPECT_EQ(desktop->captureAttached, (std::vector<std::shared_ptr<RtcControl>>{control()}));
    EXPECT_EQ(desktop->videoAttached, (std::vector<std::shared_ptr<RtcControl>>{control()}));
    EXPECT_EQ(desktop->clipboardAttached, (std::vector<std::shared_ptr<RtcControl>>{control()}));
    // Counts the call, not a working output: this desktop's GetAudioOutput returns null.
    EXPECT_EQ(peer->audioOutputsSet, 1);
}

}  // namespace
}  // namespace vopa
