/*
 * Pins down the defaults a protocol client inherits when it overrides only the required
 * operations, using a minimal client that records its mouse events. The remaining tests cover the
 * small value helpers: key action order, the exact monitor text and the copy and refusal rules of
 * DataBuffer. No transport or session is attached.
 */
#include "protocol/rd_client_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "protocol/testing/minimal_rd_client.h"

namespace {

using vopa::testing::MinimalRDClient;

TEST(RDClientBaseTest, ClientWithOnlyTheRequiredOperationsGetsTheDefaults) {
    MinimalRDClient client;
    EXPECT_EQ(client.TransportReady(nullptr), 0);
    EXPECT_EQ(client.GetMaxAudioChannels(), 2);
    EXPECT_FALSE(client.SetVideoEncoder("desktopvideo", "vp8"));
    EXPECT_FALSE(client.SetAudioOutput(nullptr));
    EXPECT_TRUE(client.GetVideoEncoders().empty());
    EXPECT_TRUE(client.GetVideoDecoders().empty());
    EXPECT_TRUE(client.GetMediaStreams().empty());
    EXPECT_TRUE(client.GetAudioCaptureDevices().empty());
    EXPECT_TRUE(client.GetAudioTrackSources().empty());
    EXPECT_EQ(client.GetMultiPartnerControl(), nullptr);
    EXPECT_EQ(client.GetAudioStreamPuller(), nullptr);
    EXPECT_EQ(client.callbacks, nullptr);
    // The slots that only a client of its own fills do nothing.
    client.RequestUpdate();
    client.Disconnect(true);
    client.SetVirtualDisplays({{{1920, 1080, 60}}});
    client.SetMonitorLayout({MonitorInfo{}});
    client.SelectDisplay();
    client.SetPixelFormat("desktopvideo", 14);
    client.SetAudioCaptureDevice("desktopaudio", "mic");
    client.SetAudioCodec("desktopaudio", 1);
    client.SendUsbRedirectorMessage("usb");
    client.ForgetPointer("arrow");
    const double delta[2] = {1, 2};
    client.SendScroll(delta, true);
    // The default SendScroll drops the scroll; it is not turned into a mouse event, so the
    // recorder is still empty here.
    EXPECT_TRUE(client.mouseEvents.empty());
}

// The base overload drops the pen detail and forwards position and state to the required overload,
// which the minimal client records. Both coordinates are exact in binary, so comparing doubles for
// equality is reliable.
TEST(RDClientBaseTest, MouseEventWithPenDetailIsThePlainOneWithoutAnOverride) {
    MinimalRDClient client;
    const double position[2] = {10.5, -3.25};
    client.SendMouseEvent(position, 0x5, vopa::RDDirectionalInfo{});
    EXPECT_EQ(client.mouseEvents, (std::vector<MinimalRDClient::MouseEvent>{{10.5, -3.25, 0x5}}));
}

TEST(RDClientBaseTest, KeyActionsArePressThenRelease) {
    // 0x3 has both bits set and must give press before release; 0x7 adds an undefined bit, which
    // must not add a direction.
    const std::vector<std::pair<uint32_t, std::vector<bool>>> cases = {
        {0x0, {}}, {kRDKeyRelease, {false}}, {kRDKeyPress, {true}}, {0x3, {true, false}}, {0x7, {true, false}}};
    for (const auto& [action, directions] : cases) EXPECT_EQ(RDKeyDirections(action), directions) << action;
}

TEST(MonitorInfoTest, TextFormAndEquality) {
    // The negative x origin and the 150 scale differ from the defaults, so a field that was
    // skipped or swapped would show in the text.
    MonitorInfo monitor{"d1", {-1920, 0}, {1920, 1080}, {0, 0}, true, false, 0, 150};
    EXPECT_EQ(monitor.ToString(),
              "ID:d1, Origin:(-1920, 0), Size:1920x1080, PhysicalSize:0x0, Primary:true, Virtual: false"
              "Orientation:0, Scale:150");
    MonitorInfo other = monitor;
    EXPECT_EQ(other, monitor);
    other.Virtual = true;
    EXPECT_NE(other, monitor);
}

TEST(DataBufferTest, HoldsACopyAndRefusesWhatItCannotHold) {
    const char text[] = "clip";
    DataBuffer buffer;
    ASSERT_TRUE(buffer.Assign(text, 4));
    EXPECT_NE(buffer.data(), reinterpret_cast<const uint8_t*>(text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), "clip");
    // A zero size succeeds, yet it still discards the "clip" stored above.
    EXPECT_TRUE(buffer.Assign(text, 0));
    EXPECT_TRUE(buffer.empty());
    // Filled again so that the refused call below has contents to drop.
    ASSERT_TRUE(buffer.Assign(text, 4));
    // Refused before a byte is read: the size alone is over the bound.
    EXPECT_FALSE(buffer.Assign(text, DataBuffer::kMaxSize + 1));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.data(), nullptr);
}

}  // namespace
