/*
 * Checks the texts, check marks and ids of the audio device menu against small hand-written device
 * lists.
 */
#include "ui/display/audio_menu_plan.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

// Device "7" is in use, but by the microphone stream, so its entry must stay unchecked; only "9"
// is paired with "desktopaudio".
TEST(BuildReceiveAudioMenu, NamesEachDeviceAndChecksTheDesktopAudioOne) {
    const std::vector<AudioCaptureDevice> devices = {{"7", "Speakers", 2, 48000}, {"9", "Headset", 1, 16000}};
    const std::vector<MenuEntry> entries =
        BuildReceiveAudioMenu(devices, {{"microphone", "7"}, {"desktopaudio", "9"}});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Speakers (2 channel @ 48000hz) ID:7");
    EXPECT_FALSE(entries[0].checked);
    EXPECT_EQ(entries[1].text, "Headset (1 channel @ 16000hz) ID:9");
    EXPECT_TRUE(entries[1].checked);
    EXPECT_TRUE(entries[1].checkable);
    EXPECT_EQ(entries[1].deviceId, "9");
    EXPECT_EQ(entries[1].choice, MenuChoice::kAudioDevice);
}

// A source alone must not create an entry.
TEST(BuildReceiveAudioMenu, NoDevicesNoEntries) { EXPECT_TRUE(BuildReceiveAudioMenu({}, {{"desktopaudio", "1"}}).empty()); }

}  // namespace
}  // namespace vopa
