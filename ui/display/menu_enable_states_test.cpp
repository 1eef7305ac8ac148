/*
 * Compares MenuEnableStatesFor with a table of whole expected structs, so a row also fails when a
 * field it doesn't name turns true.
 */
#include "ui/display/menu_enable_states.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

struct EnableCase {
    const char* name;
    bool bitmapReady;
    int monitorCount;
    uint32_t capabilityBits;
    MenuEnableStates expected;
};

class MenuEnableStatesTest : public ::testing::TestWithParam<EnableCase> {};

TEST_P(MenuEnableStatesTest, FollowThePictureAndTheCapabilities) {
    const EnableCase& row = GetParam();
    EXPECT_EQ(MenuEnableStatesFor(row.bitmapReady, row.monitorCount, row.capabilityBits), row.expected);
}

// Fields left out of a row are false. In the second row 0x4424 contains 0x4004, which offers
// privacy mode and audio without a picture, and 0x20, which can't open the displays menu until a
// frame is there.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuEnableStatesTest,
    ::testing::Values(
        EnableCase{"NoFrameTwoMonitors", false, 2, 0, {}},
        EnableCase{"NoFrameEveryCapability", false, 2, 0x4424, {.privacyMode = true, .receiveAudio = true}},
        EnableCase{"FrameOneMonitor", true, 1, 0, {.pictureCommands = true}},
        EnableCase{"FrameTwoMonitors", true, 2, 0, {.pictureCommands = true, .displaysMenu = true}},
        EnableCase{"FrameOneMonitorResolutionMatching", true, 1, 0x20, {.pictureCommands = true, .displaysMenu = true}},
        EnableCase{"FramePrivacyAndAudio", true, 1, 0x4004,
                   {.pictureCommands = true, .privacyMode = true, .receiveAudio = true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vopa
