// The rtcv1 connection against WebRTC stacks we did not write: aiortc (the
// echo peer and the test host) on 127.0.0.1, and headless Chromium inside a
// network namespace of the test's own. Our side offers the "rtc" channel.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "peer/peer_payload.h"
#include "media/audio/rtc_audio_track.h"
#include "peer/testing/rtcv1_test_media.h"
#include "peer/testing/rtcv1_test_peer.h"
#include "platform/testing/chromium_answerer.h"
#include "platform/testing/description_json.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/xrtc_media.h"
#include "proto/rtc/session.pb.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using platform::testing::LineProcess;
using testing::PumpUntil;
using testing::Rtcv1TestPeer;

// Used inside PumpUntil conditions: each turn blocks in ReadLine for at most this long, so the
// thread gets back to the connection's own messages between reads.
constexpr auto kLineWait = std::chrono::milliseconds(20);
// For a read made outside PumpUntil, where the thread simply blocks until the other process
// answers.
constexpr auto kWaitLimit = std::chrono::seconds(30);

// Holds our side of one connection per test. Offer has to run first because it sets `stream`;
// Answer then waits for that stream to open, and Echo needs it open.
class Rtcv1OutsidePeerTest : public ::testing::Test {
protected:
    Rtcv1OutsidePeerTest() { rtc::LogMessage::LogToDebug(rtc::LS_WARNING); }

    // Opens "rtc" and offers it, candidates inside, as {"type", "sdp"}.
    std::string Offer() {
        // The channel is made before ConnectToPeer so that the offer already has a data section to
        // negotiate.
        stream = peer->connection->CreateDataChannelStream("rtc");
        peer->connection->ConnectToPeer("host");
        const bool gathered = PumpUntil([&] {
            return peer->FindSignal(RtcPeerInterface::kPeerSignalOffer) &&
                   peer->FindSignal(RtcPeerInterface::kPeerSignalIceCandidate);
        });
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a method returning
        // a string cannot do.
        EXPECT_TRUE(gathered);
        // The rest of the loopback candidates, TCP among them.
        rtc::Thread::Current()->ProcessMessages(300);
        // The other process gets a single JSON line and no later candidates, so the description
        // must already carry every candidate it is to use.
        const std::string sdp = peer->DescriptionWithCandidates();
        EXPECT_EQ(sdp.find("goog-remb"), std::string::npos);
        return platform::testing::DescriptionJson("offer", sdp);
    }

    // Feeds the other side's answer in as if signalling had delivered it. A fatal failure returns
    // from this method only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void Answer(const std::string& answerJson) {
        connect::PeerConnectionMesg message;
        message.mutable_session_description()->set_sdp_type("answer");
        message.mutable_session_description()->set_sdp(platform::testing::SdpOf(answerJson, "answer"));
        ASSERT_FALSE(message.session_description().sdp().empty()) << answerJson;
        // "host" is the peer name Offer passed to ConnectToPeer.
        peer->connection->ProcessPeerMessage("host", WritePeerPayload(message));
        ASSERT_TRUE(PumpUntil([&] { return stream->GetState() == rtc::SS_OPEN; }));
        EXPECT_EQ(peer->connection->GetState(), RtcPeerInterface::kStateConnected);
    }

    // Writes `bytes`, waiting out refusals, while collecting what comes back.
    std::string Echo(const std::string& bytes) {
        // Reads and writes share one loop, so the echo is drained while the rest is still going
        // out. If time runs out the shorter string is returned, and the caller's comparison fails.
        std::string received;
        size_t sent = 0;
        PumpUntil([&] {
            size_t written = 0;
            if (sent < bytes.size()) {
                // The result is not looked at: `sent` moves on by what was taken, so a refusal
                // that takes nothing offers the same bytes again on the next turn.
                stream->Write(bytes.data() + sent, bytes.size() - sent, &written, nullptr);
                sent += written;
            }
            testing::ReadAvailable(*stream, received);
            return received.size() >= bytes.size();
        });
        return received;
    }

    // The codec name of the first format that `sdp` lists for audio.
    static std::string FirstAudioCodec(const std::string& sdp) {
        // For "m=audio 9 UDP/TLS/RTP/SAVPF 111 0" the fourth word is 111, and "a=rtpmap:111
        // opus/48000/2" then gives "opus". Without an audio section, a payload or its mapping, the
        // result is empty.
        const size_t media = sdp.find("m=audio ");
        if (media == std::string::npos) return "";
        std::istringstream line(sdp.substr(media, sdp.find("\r\n", media) - media));
        std::string kind, port, profile, payload;
        if (!(line >> kind >> port >> profile >> payload)) return "";
        // The closing space makes the number match whole, so payload 11 does not find the mapping
        // of 111.
        const std::string map = "a=rtpmap:" + payload + " ";
        const size_t mapped = sdp.find(map, media);
        if (mapped == std::string::npos) return "";
        const size_t name = mapped + map.size();
        return sdp.substr(name, sdp.find('/', name) - name);
    }

    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the later rounds. Byte 0 is 0 while
    // byte 256 is 1792 + 1, which is 1 modulo 256, so a block that is lost or out of place shows
    // up.
    static std::string Pattern(size_t size) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        return bytes;
    }

    // Declared first, so it exists before the connection that runs on it and outlives both the
    // connection and the stream.
    rtc::AutoThread thread;
    std::optional<Rtcv1TestPeer> peer{std::in_place, "outside1"};
    rtc::scoped_refptr<ConnectStreamInterface> stream;
};

TEST_F(Rtcv1OutsidePeerTest, AiortcEchoesTheRtcChannel) {
    LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_DATA_CHANNEL_PEER});
    ASSERT_TRUE(aiortc.started());
    ASSERT_TRUE(aiortc.WriteLine(Offer()));
    // Blocking without pumping will do here, because the offer was already complete when it was
    // written.
    const std::optional<std::string> answer = aiortc.ReadLine(kWaitLimit);
    ASSERT_TRUE(answer);
    ASSERT_NO_FATAL_FAILURE(Answer(*answer));
    const std::string bytes = Pattern(300000);
    EXPECT_EQ(Echo(bytes), bytes);

    peer->connection->Close(connect::PeerConnectionCloseMesg::CLOSE_REASON_STREAM_CLOSED);
    // Comparing the whole list also checks that the close is reported exactly once.
    EXPECT_EQ(peer->closes,
              std::vector<RtcPeerInterface::CloseReason>{connect::PeerConnectionCloseMesg::CLOSE_REASON_STREAM_CLOSED});
}

TEST_F(Rtcv1OutsidePeerTest, TestHostSpeaksTheControlStreamBothWays) {
    // Both variables are set before the process starts, since a child takes its environment at
    // launch. The first lets Python find the test_host module, the second keeps it from writing
    // bytecode into the source tree.
    platform::testing::ScopedEnvironment pythonPath{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode{"PYTHONDONTWRITEBYTECODE", "1"};
    LineProcess host({"/usr/bin/python3", "-m", "test_host", "--answer-stdin"});
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.WriteLine(Offer()));
    std::optional<std::string> answer;
    std::vector<std::string> events;
    // Reads one line per turn and hands it to `done`; no line yet just means another turn.
    const auto waitForLine = [&](const std::function<bool(const std::string&)>& done) {
        return PumpUntil([&] {
            const std::optional<std::string> line = host.ReadLine(kLineWait);
            if (!line) return false;
            events.push_back(*line);
            return done(*line);
        });
    };
    ASSERT_TRUE(waitForLine([&](const std::string& line) {
        // "answer " is seven characters long, so the rest of the line is the JSON. Other lines are
        // passed over.
        if (line.rfind("answer ", 0) == 0) answer = line.substr(7);
        return answer.has_value();
    }));
    ASSERT_NO_FATAL_FAILURE(Answer(*answer));

    // The host's peer information arrives first, as one control frame.
    std::string received;
    ASSERT_TRUE(PumpUntil([&] {
        testing::ReadAvailable(*stream, received);
        // A frame is one length byte and then that many bytes of message: a length of 5 needs 6
        // bytes in all. The cast matters because a signed char would turn a length of 200 into
        // -56.
        return received.size() > 1 && received.size() >= 1 + static_cast<uint8_t>(received[0]);
    }));
    rtcproto::ControlPeer info;
    ASSERT_TRUE(info.ParseFromString(received.substr(1, static_cast<uint8_t>(received[0]))));
    EXPECT_TRUE(info.has_peer_info());

    rtcproto::ControlPeer ping;
    // Touching the empty submessage is enough to mark it as present in the serialized message.
    ping.mutable_ping();
    const std::string frame = std::string(1, static_cast<char>(ping.ByteSizeLong())) + ping.SerializeAsString();
    size_t written = 0;
    ASSERT_EQ(stream->Write(frame.data(), frame.size(), &written, nullptr), rtc::SR_SUCCESS);
    // The host's own report shows that the frame arrived and was understood, which a successful
    // Write alone does not.
    EXPECT_TRUE(waitForLine([](const std::string& line) { return line == "control_received ping"; }));
}

TEST_F(Rtcv1OutsidePeerTest, TestHostSendsItsDesktopVideoAndAudio) {
    platform::testing::ScopedEnvironment pythonPath{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode{"PYTHONDONTWRITEBYTECODE", "1"};
    peer->connection->VideoDecoderRequested.connect(
        [](webrtc::VideoCodecType type, std::unique_ptr<webrtc::VideoDecoder>& decoder) {
            // For other codecs the decoder is left as it was passed in.
            if (type == webrtc::kVideoCodecVP8) decoder = std::make_unique<testing::BitmapVp8Decoder>();
        });
    auto output = std::make_shared<RDClientAudioStreamPuller>();
    peer->connection->SetAudioOutput(output, TimeVal{});
    bool capturing = false;
    // Our own media gives the offer its audio and video sections.
    ASSERT_TRUE(peer->connection->AddStreams(
        "viewer", "viewervideo", std::make_unique<testing::TestVideoSource>(capturing), "",
        rtc::make_ref_counted<RtcAudioTrack>(Logger::Instance()->GetComponent("test"), "vieweraudio"), true));
    LineProcess host({"/usr/bin/python3", "-m", "test_host", "--answer-stdin"});
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.WriteLine(Offer()));
    std::optional<std::string> answer;
    ASSERT_TRUE(PumpUntil([&] {
        const std::optional<std::string> line = host.ReadLine(kLineWait);
        if (line && line->rfind("answer ", 0) == 0) answer = line->substr(7);
        return answer.has_value();
    }));
    // SDP lists formats in order of preference, so this checks what the host prefers, not merely
    // what it supports.
    EXPECT_EQ(FirstAudioCodec(platform::testing::SdpOf(*answer, "answer")), "opus");
    ASSERT_NO_FATAL_FAILURE(Answer(*answer));
    ASSERT_TRUE(PumpUntil([&] { return peer->tracks.size() == 2; }));
    EXPECT_EQ(peer->tracks, (std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>>{
                                {RtcPeerInterface::kMediaTrackAudio, "desktopaudio"},
                                {RtcPeerInterface::kMediaTrackVideo, "desktopvideo"}}));
    RtcPeerInterface::FrameSignal* frames = peer->connection->FindMediaTrack("desktop", "desktopvideo");
    ASSERT_NE(frames, nullptr);
    const auto rendered = testing::RenderedFrames::Watch(*frames);
    // Picture and sound are both awaited, so the pulls below do not start before the audio output
    // is active.
    ASSERT_TRUE(PumpUntil([&] { return rendered->First() && output->active.Get(); }));
    EXPECT_EQ(*rendered->First(), (Rect{0, 0, 320, 240}));

    // Its 440 Hz tone, pulled through the audio module as the playback does.
    const RDClientAudioStreamDescription format{1, 48000, 16, 2};
    std::vector<int16_t> played;
    for (int chunk = 0; chunk < 150; ++chunk) {
        // 480 stereo samples are 10 ms at 48000 Hz. Pumping for 10 ms after each pull keeps the
        // playback near real time.
        std::vector<int16_t> buffer(480 * 2);
        output->pull(format, 480, buffer.data());
        played.insert(played.end(), buffer.begin(), buffer.end());
        rtc::Thread::Current()->ProcessMessages(10);
    }
    // The 150 pulls give 1.5 seconds. Only the last second is measured, which leaves out half a
    // second for the sound to start and settle.
    const std::vector<int16_t> settled(played.end() - 48000 * 2, played.end());
    // Rules out silence first, since a frequency measured on it would mean nothing.
    EXPECT_GT(platform::testing::RootMeanSquare(settled), 1000);
    for (int32_t channel : {0, 1}) {
        EXPECT_NEAR(platform::testing::ToneFrequency(settled, 2, channel, 48000), 440, 10);
    }
}

// A plain TEST, because the fixture's members would build the connection before the body could
// enter the private network.
TEST(Rtcv1ChromiumTest, ChromiumEchoesTheRtcChannel) {
    // Before any thread starts: the connection's threads and Chromium follow.
    ASSERT_TRUE(platform::testing::EnterPrivateLoopbackNetwork());
    rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
    rtc::AutoThread thread;
    Rtcv1TestPeer peer("chromium");
    auto stream = peer.connection->CreateDataChannelStream("rtc");
    peer.connection->ConnectToPeer("browser");
    ASSERT_TRUE(PumpUntil([&] { return peer.FindSignal(RtcPeerInterface::kPeerSignalIceCandidate) != nullptr; }));
    rtc::Thread::Current()->ProcessMessages(300);
    platform::testing::ChromiumAnswerer chromium(
        platform::testing::DescriptionJson("offer", peer.DescriptionWithCandidates()));
    ASSERT_TRUE(chromium.started());
    const std::optional<std::string> answer = chromium.WaitForAnswer();
    ASSERT_TRUE(answer);
    connect::PeerConnectionMesg message;
    message.mutable_session_description()->set_sdp_type("answer");
    message.mutable_session_description()->set_sdp(platform::testing::SdpOf(*answer, "answer"));
    peer.connection->ProcessPeerMessage("browser", WritePeerPayload(message));
    ASSERT_TRUE(PumpUntil([&] { return stream->GetState() == rtc::SS_OPEN; }));

    const std::string bytes(200000, 'c');
    size_t written = 0;
    // Written once with no retry, so all 200000 bytes must be taken here: after a partial write
    // the wait below would run out.
    ASSERT_EQ(stream->Write(bytes.data(), bytes.size(), &written, nullptr), rtc::SR_SUCCESS);
    std::string received;
    ASSERT_TRUE(PumpUntil([&] {
        testing::ReadAvailable(*stream, received);
        return received.size() >= bytes.size();
    }));
    EXPECT_EQ(received, bytes);
}

}  // namespace
}  // namespace vopa
