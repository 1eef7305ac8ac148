// The Corran client end to end: its lifecycle and the host's messages over
// the direct and the cloud chain, against the aiortc test host.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e/corran_session_fixture.h"
#include "e2e/direct_session_fixture.h"
#include "media/decoder/video_decoder_factory.h"
#include "platform/testing/wait_for.h"

namespace vopa::e2e {
namespace {

using DirectCorranTest = CorranSessionTest<DirectSessionTest>;

TEST_F(DirectCorranTest, PeerInformationBothWaysThenTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--peer-info", R"({"osKind": "OS_KIND_MACOS", "maxVirtualDisplays": 2})"}));
    const std::vector<nlohmann::json> ours = HostReceived("peer_info");
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_TRUE(ours[0]["peer_info"].value("supports_peer_signal", false));
    // Anonymous is not offered: the record's user name and password go.
    const std::vector<nlohmann::json> auth = HostReceived("auth.user_pass");
    ASSERT_EQ(auth.size(), 1u);
    HostReceived("desktop_client.add_media_stream");
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    const _RDRemoteServerInfo server = client_->GetRemoteServerInfo();
    EXPECT_EQ(server.osKind, 2u);
    EXPECT_EQ(server.hostOptionValue, 2u);
    EXPECT_EQ(server.capabilityBits & 0x2C30u, 0x2C30u);  // resolution, audio, virtual displays, encoders
    // The host lists encoders: the attachment asks for full-range colour.
    const std::vector<nlohmann::json> capture = HostReceived("desktop_client.capture_display");
    ASSERT_FALSE(capture.empty());
    EXPECT_TRUE(capture[0]["desktop_client"]["capture_display"].value("full_range_color", false));
}

TEST_F(DirectCorranTest, DecoderListIsTheFactorysFormats) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    HostReceived("desktop_client.add_media_stream");
    const auto [decoders, factory] = Client([](RTCProtocol& client) {
        std::vector<LocalVideoDecoder> expected;
        auto* factory = dynamic_cast<VideoDecoderFactory*>(client.peer()->GetVideoDecoderFactory());
        if (factory)
            for (const auto& entry : factory->entries())
                expected.push_back({static_cast<int32_t>(entry.codec), entry.implementation, entry.rank});
        return std::make_pair(client.GetVideoDecoders(), expected);
    });
    EXPECT_FALSE(decoders.empty());
    EXPECT_EQ(decoders, factory);
}

TEST_F(DirectCorranTest, RtcV1KeepsTheDecoderListAndShowsTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--no-rtcv2"}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    EXPECT_TRUE(client_->GetVideoDecoders().empty());
    EXPECT_EQ(client_->GetMaxAudioChannels(), 2);
}

// The audio track comes after the video track and runs the attachment
// again: the client's frames are still the track's, each once.
TEST_F(DirectCorranTest, EachFrameOnceAfterTheAudioTrackReranTheAttachment) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    EXPECT_EQ(client_->GetMaxAudioChannels(), 8);
    RtcPeerInterface::FrameSignal* track = Client([](RTCProtocol& client) {
        return client.peer()->FindMediaTrack("desktop", "desktopvideo");
    });
    ASSERT_NE(track, nullptr);
    auto fromTrack = std::make_shared<std::atomic<int>>(0);
    auto fromClient = std::make_shared<std::atomic<int>>(0);
    // Both counted on the decoding thread, the client's first: it was connected earlier.
    auto countTrack = track->connect([fromTrack](const BitmapBuffer&) { ++*fromTrack; });
    auto countClient = client_->frameDecoded.connect([fromClient](const BitmapBuffer&) { ++*fromClient; });
    ASSERT_TRUE(platform::testing::WaitFor([&] { return *fromTrack >= 30; }, 30s));
    countTrack.disconnect();
    countClient.disconnect();
    EXPECT_NEAR(*fromClient, *fromTrack, 1);
}

struct AuthCase {
    const char* name;
    std::vector<std::string> hostOptions;
    std::function<void(RTCProtocol&)> configure;
    std::string authPart;   // what the client sent
    bool streamRequested;
    std::string error;      // the client's error line, if any
};

class CorranAuthTest : public DirectCorranTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(CorranAuthTest, AuthenticationAndTheStreamRequest) {
    const AuthCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartCorran(c.hostOptions, c.configure));
    ASSERT_EQ(HostReceived("auth." + c.authPart).size(), 1u);
    if (c.authPart == "interactive_auth") Host({{"cmd", "interactive"}, {"accept", true}});
    if (!c.error.empty()) {
        EXPECT_EQ(callbacks_.WaitFor("error "), c.error);
    }
    if (c.streamRequested) {
        EXPECT_EQ(HostReceived("desktop_client.add_media_stream").size(), 1u);
    } else {
        if (c.error.empty()) {
            // The client answers a display configuration sent after the
            // host's authentication answer: by then a stream request would be there.
            WaitForHostEvent("auth_granted");
            Host({{"cmd", "displays"}, {"displays", {"800x600:1"}}});
            HostReceived("desktop_client.pointer_updates_request", 2);
        } else {
            WaitForHostEvent("closed_by_peer");
        }
        const nlohmann::json received = Host({{"cmd", "received"}});
        for (const auto& message : received["messages"])
            EXPECT_FALSE(message.contains("desktop_client") && message["desktop_client"].contains("add_media_stream"));
    }
}

const auto kPassword = [](RTCProtocol& client) {
    client.settings.userName = "alice";
    client.settings.password = "secret";
};
const auto kWrongPassword = [](RTCProtocol& client) {
    client.settings.userName = "alice";
    client.settings.password = "wrong";
};
const auto kInteractive = [](RTCProtocol& client) { client.settings.interactiveAuth = true; };

INSTANTIATE_TEST_SUITE_P(
    Cases, CorranAuthTest,
    ::testing::Values(
        AuthCase{"anonymous", {"--peer-info", R"({"supportsAnonymousAuth": true})"}, nullptr, "anonymous_auth", true, ""},
        AuthCase{"password", {"--user", "alice", "--password", "secret"}, kPassword, "user_pass", true, ""},
        AuthCase{"wrong_password", {"--user", "alice", "--password", "secret", "--auth-error", "3:6"}, kWrongPassword,
                 "user_pass", true, "error 3.6 'wrong user name or password'"},
        AuthCase{"interactive", {"--peer-info", R"({"supportsInteractiveAuth": true})"}, kInteractive,
                 "interactive_auth", true, ""},
        AuthCase{"interactive_unsupported", {}, kInteractive, "interactive_auth", false, "error 6.6 ''"},
        AuthCase{"control_only",
                 {"--peer-info", R"({"supportsInteractiveAuth": true})", "--control-only", "--accept-interactive"},
                 kInteractive, "interactive_auth", false, ""}),
    [](const ::testing::TestParamInfo<AuthCase>& info) { return std::string(info.param.name); });

TEST_F(DirectCorranTest, HostErrorWithoutSubcodeIsReportedWithZero) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    HostReceived("desktop_client.add_media_stream");
    Host({{"cmd", "error"}, {"code", 9}, {"text", "no desktop"}});
    EXPECT_EQ(callbacks_.WaitFor("error "), "error 9.0 'no desktop'");
}

TEST_F(DirectCorranTest, DisplaysOfTheHostReachTheSession) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--display", "1920x1080:1", "--display", "1280x1024+1920+0:3"}));
    const std::string line = callbacks_.WaitFor("displays ");
    EXPECT_EQ(line,
              "displays display-1: ID:display-1, Origin:(0, 0), Size:1920x1080, PhysicalSize:0x0, Primary:true, "
              "Virtual: falseOrientation:0, Scale:100; ID:display-2, Origin:(1920, 0), Size:1280x1024, "
              "PhysicalSize:0x0, Primary:true, Virtual: trueOrientation:0, Scale:100;");
    // After each display configuration: whether pointer updates are wanted, then the third flag.
    const std::vector<nlohmann::json> requests = HostReceived("desktop_client.pointer_updates_request", 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0]["desktop_client"]["pointer_updates_request"].value("pointer_updates", false));
    EXPECT_TRUE(requests[1]["desktop_client"]["pointer_updates_request"].value("flag_3", false));
}

// Statistics arrive each second; once the desktop stream is listed and
// nothing changes, the reports that follow emit nothing.
TEST_F(DirectCorranTest, UnchangedStatisticsEmitNoStreamListChange) {
    // Shared, since the client outlives the test's body.
    const auto emissions = std::make_shared<std::atomic<int>>(0);
    ASSERT_NO_FATAL_FAILURE(StartCorran({}, [emissions](RTCProtocol& client) {
        client.mediaStreamsChanged.connect([emissions] { ++*emissions; });
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    ASSERT_TRUE(platform::testing::WaitFor([&] { return !client_->GetMediaStreams().empty(); },
                                           std::chrono::seconds(20)));
    // Settled once two seconds pass without a change.
    int settled = -1;
    for (int round = 0; round < 10 && settled != *emissions; ++round) {
        settled = *emissions;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_EQ(*emissions, settled);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(*emissions, settled) << "reports of the same streams";
    EXPECT_LE(settled, 3);
    EXPECT_GE(settled, 1);
}

}  // namespace
}  // namespace vopa::e2e
