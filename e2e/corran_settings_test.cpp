// The Corran client's display, screen and stream choices as the test host
// receives them over a direct session.

#include <gtest/gtest.h>

#include "e2e/corran_session_fixture.h"
#include "e2e/direct_session_fixture.h"
#include "base/testing/manual_thread_runner.h"
#include "contacts/server_contact.h"
#include "protocol/corran/session_menu_model.h"
#include "protocol/testing/tone_audio_source.h"

namespace vopa::e2e {
namespace {

using CorranSettingsTest = CorranSessionTest<DirectSessionTest>;

// The 1024 width is what later checks look for; where the host is told to offer 1920x1080, finding
// 1024 in a message proves that it came from this layout.
const std::vector<MonitorInfo> kLayout = {MonitorInfo{"display-1", {0, 0}, {1024, 768}, {0, 0}, true, false, 0, 100}};

// Pass only messages that carry both keys, as those found by a capture_display path do, because
// the const lookup in nlohmann::json needs the key to exist. The result is a copy, so a reference
// into it must not outlive the statement.
nlohmann::json CaptureDisplay(const nlohmann::json& message) { return message["desktop_client"]["capture_display"]; }

// Four calls give three messages: the layout, nothing for its repeat, a restore from
// SelectDisplay, then the same layout again. The restore must clear what the client remembers as
// last sent, or the fourth call would be dropped like the second.
TEST_F(CorranSettingsTest, RepeatedLayoutIsSentOnceAndAgainAfterSelectDisplay) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    HostReceived("desktop_client.add_media_stream");
    // Settings made before the first display configuration are held until it arrives, so without
    // this wait the calls below would not go out one by one.
    callbacks_.WaitFor("displays ");
    client_->SetMonitorLayout(kLayout);
    client_->SetMonitorLayout(kLayout);
    client_->SelectDisplay();
    client_->SetMonitorLayout(kLayout);
    const std::vector<nlohmann::json> layouts = HostReceived("desktop_client.capture_display.set_display", 3);
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_TRUE(CaptureDisplay(layouts[0])["set_display"].value("apply_layout", false));
    EXPECT_EQ(CaptureDisplay(layouts[0])["set_display"]["displays"][0]["bounds"]["width"], 1024);
    EXPECT_TRUE(CaptureDisplay(layouts[1])["set_display"].value("restore_layout", false));
    EXPECT_FALSE(CaptureDisplay(layouts[1])["set_display"].contains("displays"));
    EXPECT_TRUE(CaptureDisplay(layouts[2])["set_display"].value("apply_layout", false));
    // The count of three alone does not say why the repeat is missing; the log line shows that the
    // comparison dropped it.
    EXPECT_TRUE(sink_->HasText("Ignore set monitor request because it is the same"));
}

// The lock is wished in the configure callback, when there is nothing to send it over yet, so the
// client has to keep it and send it exactly once later.
TEST_F(CorranSettingsTest, LockWishedBeforeTheTransportIsSentAfterTheDisplays) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}, [](RTCProtocol& client) { client.LockScreen(true); }));
    const std::vector<nlohmann::json> locks = HostReceived("desktop_client.physical_screen_control");
    ASSERT_EQ(locks.size(), 1u);
    const nlohmann::json& control = locks[0]["desktop_client"]["physical_screen_control"];
    // An absent flag reads as false here, so all three must be present and set for the check to
    // pass.
    EXPECT_TRUE(control.value("flag_1", false) && control.value("flag_2", false) && control.value("flag_3", false));
}

// Pairs the system kind the host reports in its peer information with the number of modes, out of
// the 100 offered, that should reach it.
struct ModeLimitCase {
    const char* osKind;
    size_t modes;
};

// The fixture already derives from the gtest base class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in that base a second time.
class CorranVirtualDisplayTest : public CorranSettingsTest, public ::testing::WithParamInterface<ModeLimitCase> {};

// The limit depends on the host's kind, which the client learns after the set was given, so the
// list is cut when it is sent. Repeating the full set still counts as the same, although the host
// received fewer modes.
TEST_P(CorranVirtualDisplayTest, SetGivenBeforeTheTransportGoesWithTheFirstDisplays) {
    std::vector<VirtualDisplayMode> modes;
    // Widths run from 640 to 1432 in steps of 8, so no two modes are equal and a shorter list at
    // the host can't come from merging duplicates.
    for (int i = 0; i < 100; ++i) modes.push_back({640 + 8 * i, 480, 60});
    const VirtualDisplaySet displays = {modes};
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--peer-info", std::string(R"({"osKind": ")") + GetParam().osKind + "\"}"},
                                        [&](RTCProtocol& client) { client.SetVirtualDisplays(displays); }));
    const std::vector<nlohmann::json> first = HostReceived("desktop_client.virtual_display_control");
    ASSERT_EQ(first.size(), 1u);
    const nlohmann::json& create = first[0]["desktop_client"]["virtual_display_control"]["create_displays"];
    EXPECT_EQ(create["displays"][0]["modes"].size(), GetParam().modes);
    client_->SetVirtualDisplays(displays);
    client_->SetVirtualDisplays({});
    const std::vector<nlohmann::json> both = HostReceived("desktop_client.virtual_display_control", 2);
    ASSERT_EQ(both.size(), 2u);
    // Comparing the whole control message shows that an empty set is sent as an empty
    // create_displays object, not skipped and not sent with an empty list inside.
    EXPECT_EQ(both[1]["desktop_client"]["virtual_display_control"], nlohmann::json({{"create_displays", nlohmann::json::object()}}));
    EXPECT_TRUE(sink_->HasText("Ignoring set virtual displays because it is the same"));
}

// Both limits lie below the 100 modes offered, so each case really cuts the list. The kind doubles
// as the test's name, which gtest restricts to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HostKinds, CorranVirtualDisplayTest,
                         ::testing::Values(ModeLimitCase{"OS_KIND_MACOS", 60}, ModeLimitCase{"OS_KIND_2", 96}),
                         [](const auto& info) { return std::string(info.param.osKind); });

// Suppressed between the stream request and the first display
// configuration: that configuration still applies what waited, and the
// newest suppression wish comes last.
TEST_F(CorranSettingsTest, SuppressionBeforeTheFirstDisplaysKeepsThePendingSettings) {
    // With this option the host holds back its displays until the displays command below, which
    // opens the gap the test needs.
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--displays-on-command"}, [](RTCProtocol& client) {
        client.SetMonitorLayout(kLayout);
        client.SetPixelFormat("desktopvideo", 16);
    }));
    HostReceived("desktop_client.add_media_stream");
    client_->SetScreenUpdatesSuppressed(true);
    // Waiting until the pause has reached the host makes sure that the displays command comes
    // after it.
    HostReceived("media_control");
    Host({{"cmd", "displays"}, {"displays", {"1920x1080:1"}}});
    const std::vector<nlohmann::json> layouts = HostReceived("desktop_client.capture_display.set_display");
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(CaptureDisplay(layouts[0])["set_display"]["displays"][0]["bounds"]["width"], 1024);
    const std::vector<nlohmann::json> formats = HostReceived("desktop_client.capture_display.pixel_format");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(CaptureDisplay(formats[0])["pixel_format"], "PIXEL_FORMAT_I444");
    // The host answers the applied layout with displays of its own.
    HostReceived("desktop_client.pointer_updates_request", 4);
    // The client sends two pointer requests per display configuration, so the four awaited above
    // cover the host's first displays and its answer to the layout. Resuming earlier could let a
    // configuration still on its way repeat the wish after the resume.
    client_->SetScreenUpdatesSuppressed(false);
    ProbeHost(3);
    // Every request to pause came before the one to resume, which came last.
    std::vector<bool> suspends;
    // Kept in a named variable because a range-for over a member of the returned temporary would
    // read it after its destruction.
    const nlohmann::json received = Host({{"cmd", "received"}});
    for (const auto& message : received["messages"])
        if (message.contains("media_control")) suspends.push_back(message["media_control"].value("suspend", false));
    // At least three: the immediate pause, one or more repeats with the display configurations,
    // and the resume. The number of repeats is left open, and the assertion also keeps back()
    // below from reading an empty list.
    ASSERT_GE(suspends.size(), 3u);
    EXPECT_EQ(std::count(suspends.begin(), suspends.end(), false), 1);
    EXPECT_FALSE(suspends.back());
}

// Frames of another format arriving before the first display configuration
// leave the requested colour quality as it was.
TEST_F(CorranSettingsTest, FramesBeforeTheFirstDisplaysKeepTheRequestedQuality) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--displays-on-command"},
                                        [](RTCProtocol& client) { client.SetPixelFormat("desktopvideo", 16); }));
    // The bars are decoded while the displays are still held back, so frames in the host's 4:2:0
    // meet a pending request for 4:4:4.
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    const nlohmann::json early = Host({{"cmd", "received"}});
    for (const auto& message : early["messages"])
        EXPECT_FALSE(message.contains("desktop_client") && message["desktop_client"].contains("capture_display") &&
                     message["desktop_client"]["capture_display"].contains("pixel_format"))
            << "a format before the first displays";
    // Releases the pending format; a single I444 request must follow, not one adjusted to the
    // frames already seen.
    Host({{"cmd", "displays"}, {"displays", {"1920x1080:1"}}});
    const std::vector<nlohmann::json> formats = HostReceived("desktop_client.capture_display.pixel_format");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(CaptureDisplay(formats[0])["pixel_format"], "PIXEL_FORMAT_I444");
    EXPECT_FALSE(sink_->HasText("Bad pixel format"));
}

TEST_F(CorranSettingsTest, StoredBitrateReachesTheHostOnce) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}, [](RTCProtocol& client) { client.SendConnectionControl(5000000); }));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    ProbeHost(2);
    const nlohmann::json received = Host({{"cmd", "received"}});
    std::vector<nlohmann::json> limits;
    for (const auto& message : received["messages"])
        if (message.contains("connection_control")) limits.push_back(message["connection_control"]);
    // Equality of the whole list checks the count and the content together: one message, with the
    // bitrate as its sole field.
    EXPECT_EQ(limits, (std::vector<nlohmann::json>{{{"max_target_bitrate_bps", 5000000}}}));
}

// Zero stands for no stored limit, so the client must stay silent instead of sending a limit of
// zero.
TEST_F(CorranSettingsTest, NoStoredBitrateSendsNone) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}, [](RTCProtocol& client) { client.SendConnectionControl(0); }));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    ProbeHost(2);
    const nlohmann::json received = Host({{"cmd", "received"}});
    for (const auto& message : received["messages"]) EXPECT_FALSE(message.contains("connection_control"));
}

// The rate depends on how fast this machine decodes, so the test checks the range from 1 to the
// maximum of 20 and not an exact value.
TEST_F(CorranSettingsTest, CaptureRateFollowsTheDecodingWithinTheMaximum) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}, [](RTCProtocol& client) { client.SetMaxFps(20); }));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    const std::vector<nlohmann::json> rates = HostReceived("desktop_client.capture_display.max_frame_rate");
    ASSERT_EQ(rates.size(), 1u);
    const double rate = CaptureDisplay(rates[0])["max_frame_rate"];
    EXPECT_GE(rate, 1.0);
    EXPECT_LE(rate, 20.0);
}

TEST_F(CorranSettingsTest, ViewerAudioIsOneTrackTheHostHearsAt440Hz) {
    ASSERT_NO_FATAL_FAILURE(StartCorran({}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    auto tone = std::make_shared<testing::ToneAudioSource>();
    tone->Start();
    EXPECT_TRUE(client_->SetAudioOutput(tone));
    EXPECT_TRUE(client_->SetAudioOutput(tone));
    // The frequency can be asked for once the host has reported measuring one.
    WaitForHostEvent("peeraudio_frequency");
    const double frequency = Host({{"cmd", "peeraudio"}})["frequency"];
    EXPECT_NEAR(frequency, 440, 10);
    // Both SetAudioOutput calls attach the source, yet the host must see a single audio track: the
    // second call reuses the track.
    EXPECT_EQ(tone->attachments, 2);
    int tracks = 0;
    const nlohmann::json events = Host({{"cmd", "events"}});
    for (const auto& event : events["events"]) tracks += event == "track_received audio";
    EXPECT_EQ(tracks, 1);
    // The client lets go of its source before the source stops.
    EXPECT_TRUE(RunOnSessionPump([&] {
        // The client would otherwise outlive the test body and still hold the source. Nothing
        // after this block may use client_.
        manager_.reset();
        chain_.reset();
        client_.reset();
    }));
    tone->Stop();
}

// The menu model over the encoders the host listed: the qualities some
// encoder has, and "Pro" switching first to the one listed encoder that
// has it, since the host has no AV1 encoder.
TEST_F(CorranSettingsTest, MenuFromTheHostsEncodersSwitchesToAListedEncoder) {
    // The 10-bit format is listed for x.h265 alone, so choosing "Pro" has one possible encoder to
    // switch to.
    const std::string encoders = R"({"videoEncoders": {"encoders": [
        {"encoderId": "vp8", "codec": "CODEC_VP8", "pixelFormats": ["PIXEL_FORMAT_I420", "PIXEL_FORMAT_I444"]},
        {"encoderId": "x.h265", "codec": "CODEC_H265", "pixelFormats": ["PIXEL_FORMAT_I420", "PIXEL_FORMAT_I420_10BIT"]}
    ]}})";
    ASSERT_NO_FATAL_FAILURE(StartCorran({"--peer-info", encoders}));
    ASSERT_NO_FATAL_FAILURE(ExpectColourBars());
    // The client's stream list follows the statistics, which come once a second, so a visible
    // picture does not yet mean that the stream is listed for the menu.
    ASSERT_TRUE(platform::testing::WaitFor(
        [&] {
            for (const MediaStreamInfo& stream : client_->GetMediaStreams())
                if (stream.trackId == "desktopvideo") return true;
            return false;
        },
        std::chrono::seconds(20)))
        << "the desktop stream in the client's list";
    // Declared before the model, which keeps a pointer to the runner, so that both outlive it. The
    // test never advances this clock.
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    ui::SessionMenuModel model(log_, client_.get(), std::make_shared<ServerContact>("computer-1"), &runner);
    const ui::MenuItem& color = model.root().children.at(0);
    std::vector<std::string> titles;
    for (const ui::MenuItem& entry : color.children) titles.push_back(entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Good", "High", "Pro"}));
    ASSERT_EQ(model.root().children.at(1).children.size(), 2u);
    EXPECT_EQ(model.root().children.at(1).children[1].stringData, "x.h265");
    // Index 2 is "Pro" in the titles checked above; at() throws if the menu came out shorter.
    model.OnItemActivated(color.children.at(2));
    const std::vector<nlohmann::json> switches = HostReceived("desktop_client.video_encoder_control");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0]["desktop_client"]["video_encoder_control"]["encoder_id"], "x.h265");
    const std::vector<nlohmann::json> formats = HostReceived("desktop_client.capture_display.pixel_format");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(CaptureDisplay(formats[0])["pixel_format"], "PIXEL_FORMAT_I420_10BIT");
    // The switch went first.
    const nlohmann::json received = Host({{"cmd", "received"}});
    // Positions count all received messages, and -1 means not found.
    int encoderAt = -1, formatAt = -1, at = 0;
    for (const auto& message : received["messages"]) {
        if (message.contains("desktop_client") && message["desktop_client"].contains("video_encoder_control"))
            encoderAt = at;
        if (message.contains("desktop_client") && message["desktop_client"].contains("capture_display") &&
            message["desktop_client"]["capture_display"].contains("pixel_format"))
            formatAt = at;
        ++at;
    }
    EXPECT_LT(encoderAt, formatAt);
    // Needed beside the order check, since a missing switch would leave -1, which is also less
    // than formatAt.
    EXPECT_GE(encoderAt, 0);
}

}  // namespace
}  // namespace vopa::e2e
