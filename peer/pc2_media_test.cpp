// PeerConnection2 against the aiortc test host: our offer with local video
// and audio, its answer with the desktop's VP8 colour bars, decoded by the
// client's own decoder factory that the engine was given, and its Opus tone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/audio/rtc_audio_track.h"
#include "media/decoder/video_decoder_factory.h"
#include "media/pooled_storage_factory.h"
#include "peer/connect_stream_interface.h"
#include "peer/peer_connection2.h"
#include "peer/testing/der_identity.h"
#include "peer/testing/pushed_video_source.h"
#include "platform/testing/description_json.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"
#include "platform/testing/xrtc_media.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"

namespace vopa {
namespace {

using platform::testing::LineProcess;
using Tracks = std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>>;

// The members are declared so that the runner, logger and storages outlive the connection. The
// slots connected in SetUp write into members of this fixture, so TearDown closes the connection
// while all of them still exist.
class Pc2TestHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }

    void SetUp() override {
        logger->SetSinks({sink});
        Pc2MediaFactories factories;
        auto decoders = std::make_unique<VideoDecoderFactory>(logger->GetComponent("pc"), storages);
        decoderFactory = decoders.get();
        // The raw pointer is taken before ownership moves into the factories and on to the
        // connection; the test only compares it, never frees it.
        factories.SetClientVideoDecoder(std::move(decoders));
        // Setting handled claims each outgoing message for the test, which keeps it in sent;
        // Negotiate then carries the offer to the host by hand. The slots are connected before
        // Initialize so that nothing raised from then on is missed.
        connection->DirectSend.connect([this](const std::string& data, bool& handled) {
            sent.push_back(data);
            handled = true;
        });
        connection->TrackAdded.connect(
            [this](RtcPeerInterface::MediaTrackType type, const std::string& id) { tracks.emplace_back(type, id); });
        connection->Initialize(&runner, identity.certificate, identity.key, {}, "c0nnect1", "", 4, 0, 0,
                               rtc::ProxyInfo(), std::move(factories));
    }
    void TearDown() override {
        connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
        // Tasks on the manual runner run only when pumped, so whatever closing posted has to be
        // run here, before the members go.
        runner.RunPending();
    }

    // Pumps the connection's runner on the test thread before each look at the condition. A plain
    // wait would never see results that depend on posted tasks. False when the wait gives up.
    bool Serve(const std::function<bool()>& condition) {
        return platform::testing::WaitFor([&] {
            runner.RunPending();
            return condition();
        });
    }

    // Our offer to the host and its answer back; false when either is missing.
    bool Negotiate(LineProcess& host) {
        // The first message sent is taken to be the offer; a first message that doesn't parse or
        // has no session description fails the negotiation.
        if (!Serve([&] { return !sent.empty(); })) return false;
        connect::PeerConnectionMesg offer;
        const auto read =
            proto::ReadFrame(std::span(reinterpret_cast<const uint8_t*>(sent[0].data()), sent[0].size()), offer);
        if (read.status != proto::FrameStatus::Parsed || !offer.has_session_description()) return false;
        if (!host.WriteLine(platform::testing::DescriptionJson("offer", offer.session_description().sdp()))) {
            return false;
        }
        std::optional<std::string> answer;
        // The runner is not pumped during this wait, which depends on the host process alone. Each
        // poll reads for up to 20 ms and skips lines without the prefix; "answer " is 7
        // characters, so substr(7) keeps just the description that SdpOf reads below.
        const bool answered = platform::testing::WaitFor([&] {
            const std::optional<std::string> line = host.ReadLine(std::chrono::milliseconds(20));
            if (line && line->rfind("answer ", 0) == 0) answer = line->substr(7);
            return answer.has_value();
        });
        if (!answered) return false;
        connect::PeerConnectionMesg message;
        message.mutable_session_description()->set_sdp_type("answer");
        message.mutable_session_description()->set_sdp(platform::testing::SdpOf(*answer, "answer"));
        // The answer is framed like any peer message and handed in under the id that the test gave
        // to ConnectToPeer.
        connection->ProcessPeerMessage("host", *proto::EncodeFrame(message));
        return true;
    }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<PooledStorageFactory> storages = std::make_shared<PooledStorageFactory>();
    testing::DerIdentity identity = testing::MakeDerIdentity();
    std::unique_ptr<PeerConnection2> connection = std::make_unique<PeerConnection2>(logger->GetComponent("pc_server"));
    VideoDecoderFactory* decoderFactory = nullptr;
    std::vector<std::string> sent;
    Tracks tracks;
};

TEST_F(Pc2TestHostTest, TheHostsVp8BarsReachTheSinkAsOurDecodersPicturesAndItsToneTheAudioOutput) {
    // Both variables are set before the process starts so that the child inherits them: the first
    // lets Python find the test_host module, the second keeps it from writing bytecode files into
    // the source tree.
    platform::testing::ScopedEnvironment pythonPath{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode{"PYTHONDONTWRITEBYTECODE", "1"};
    LineProcess host({"/usr/bin/python3", "-m", "test_host", "--answer-stdin"});
    ASSERT_TRUE(host.started());
    const auto output = std::make_shared<RDClientAudioStreamPuller>();
    connection->SetAudioOutput(output, TimeVal{});
    EXPECT_EQ(connection->GetVideoDecoderFactory(), decoderFactory);

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    // Nothing pumps the runner until Negotiate, so tasks posted by these calls run only once the
    // data channel and both local tracks have been requested.
    connection->ConnectToPeer("host");
    const auto stream = connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(stream);
    // Our own media gives the offer the audio and video sections the host answers with its own.
    ASSERT_TRUE(connection->AddStreams("viewer", "viewervideo",
                                       std::make_unique<testing::PushedVideoSource>(starts, stops), "vieweraudio",
                                       rtc::make_ref_counted<RtcAudioTrack>(logger->GetComponent("test"), "vieweraudio"),
                                       true));
    ASSERT_TRUE(Negotiate(host));

    ASSERT_TRUE(Serve([&] { return tracks.size() == 2; }));
    // The two tracks may be announced in either order; sorting the pairs by type and then id makes
    // the comparison independent of it.
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (Tracks{{RtcPeerInterface::kMediaTrackAudio, "desktopaudio"},
                              {RtcPeerInterface::kMediaTrackVideo, "desktopvideo"}}));
    EXPECT_TRUE(output->active.Get());
    RtcPeerInterface::FrameSignal* frames = connection->FindMediaTrack("desktop", "desktopvideo");
    ASSERT_NE(frames, nullptr);
    // Pictures arrive on the library's video thread while the test thread polls, so sizes and
    // stored are touched only under this lock.
    std::mutex mutex;
    std::vector<Rect> sizes;
    int32_t stored = 0;
    signals::connection watch = frames->connect([&](BitmapBuffer picture) {
        std::lock_guard lock(mutex);
        sizes.push_back(picture.rect);
        // Counts the pictures whose storage yields I420 data; a picture without storage adds
        // nothing.
        stored += picture.storage() && picture.storage()->GetI420() ? 1 : 0;
    });
    ASSERT_TRUE(Serve([&] {
        std::lock_guard lock(mutex);
        // More than ten pictures may have arrived by the time the slot is disconnected, which is
        // why stored is compared with sizes.size() below and not with 10.
        return sizes.size() >= 10;
    }));
    watch.disconnect();
    {
        std::lock_guard lock(mutex);
        for (const Rect& size : sizes) EXPECT_EQ(size, (Rect{0, 0, 320, 240}));
        EXPECT_EQ(stored, static_cast<int32_t>(sizes.size()));
    }
    EXPECT_TRUE(sink->HasText("Created decoder: vopa.vpx.vp8"));
    EXPECT_FALSE(sink->HasText("Could not get bitmap buffer"));

    // Its 440 Hz tone, pulled through the audio output at a sound card's pace.
    const RDClientAudioStreamDescription format{1, 48000, 16, 2};
    std::vector<int16_t> played;
    auto next = std::chrono::steady_clock::now();
    for (int chunk = 0; chunk < 150; ++chunk) {
        // 480 frames at 48000 Hz last 10 ms, and two interleaved channels make 960 samples. 150
        // such chunks give 1.5 seconds of sound.
        std::vector<int16_t> buffer(480 * 2);
        output->pull(format, 480, buffer.data());
        played.insert(played.end(), buffer.begin(), buffer.end());
        runner.RunPending();
        // Each deadline is counted from the previous deadline, not from the current time, so time
        // spent in pull and RunPending doesn't add up to a slower pace.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    // Keeps the last second, 96000 of the 144000 samples, so silence or buffering in the first
    // half second can't disturb the measurement.
    const std::vector<int16_t> settled(played.end() - 48000 * 2, played.end());
    EXPECT_GT(platform::testing::RootMeanSquare(settled), 1000);
    // Both channels must carry the tone, within 10 Hz of 440; the level check above rules out a
    // frequency read from near silence.
    for (int32_t channel : {0, 1}) {
        EXPECT_NEAR(platform::testing::ToneFrequency(settled, 2, channel, 48000), 440, 10);
    }
    // The control stream's first frame, the host's peer information, on the "rtc" channel.
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_OPEN; }));
    char byte = 0;
    size_t read = 0;
    // Read is retried until a byte is there, since the channel can be open before the host's first
    // frame has arrived.
    EXPECT_TRUE(Serve([&] { return stream->Read(&byte, 1, &read, nullptr) == rtc::SR_SUCCESS && read == 1; }));
}

}  // namespace
}  // namespace vopa
