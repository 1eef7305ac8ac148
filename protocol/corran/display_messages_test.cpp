/*
 * Checks the display messages field by field: a layout as it goes to the host, a host display as
 * it comes back, and virtual displays cut to a mode limit. Each test builds its input by hand and
 * needs no session.
 */
#include "protocol/corran/display_messages.h"

#include <gtest/gtest.h>

namespace vopa::corran {
namespace {

TEST(DisplayMessagesTest, LayoutOfOneScaledDisplay) {
    const rtcproto::SetDisplayMesg request =
        LayoutRequest({MonitorInfo{"d1", {0, 0}, {1920, 1080}, {0, 0}, true, true, 0, 150}});
    ASSERT_EQ(request.displays_size(), 1);
    const rtcproto::DisplayInfo& display = request.displays(0);
    EXPECT_EQ(display.id(), "d1");
    EXPECT_EQ(display.flags(), 1);  // the virtual flag is not the viewer's to send
    // The bounds travel twice, in bounds and in rect_4, and the two must agree.
    for (const rtcproto::Rect& rect : {display.bounds(), display.rect_4()}) {
        EXPECT_EQ((std::vector<int>{rect.x(), rect.y(), rect.width(), rect.height()}),
                  (std::vector<int>{0, 0, 1920, 1080}));
    }
    EXPECT_EQ(display.size().width(), 1920);
    EXPECT_EQ(display.size().height(), 1080);
    EXPECT_FLOAT_EQ(display.scale(), 1.5f);
    EXPECT_TRUE(request.apply_layout());
    EXPECT_FALSE(request.has_restore_layout());
}

TEST(DisplayMessagesTest, HostDisplayFlagsBecomePrimaryAndVirtual) {
    rtcproto::DisplayInfo display;
    display.set_id("v");
    // 3 is 0x1 and 0x2 together, so both booleans must come out true.
    display.set_flags(3);
    const MonitorInfo monitor = MonitorFromDisplay(display);
    // The size, the origin and the scale were not set on the message; the expected 100 is the
    // default scale of a MonitorInfo.
    EXPECT_EQ(monitor, (MonitorInfo{"v", {0, 0}, {0, 0}, {0, 0}, true, true, 0, 100}));
}

TEST(DisplayMessagesTest, VirtualDisplaysWithinTheModeLimit) {
    std::vector<VirtualDisplayMode> modes;
    // Each mode has its own width, 800 to 899, so that modes(1) can be recognised as the second
    // one by its 801.
    for (int i = 0; i < 100; ++i) modes.push_back({800 + i, 600, 60});
    for (const size_t limit : {60u, 96u}) {
        // The second display has no modes and must still appear in the request.
        const rtcproto::VirtualDisplayControlMesg request = VirtualDisplayRequest({modes, {}}, limit);
        ASSERT_EQ(request.create_displays().displays_size(), 2);
        EXPECT_EQ(request.create_displays().displays(0).modes_size(), static_cast<int>(limit));
        EXPECT_EQ(request.create_displays().displays(0).modes(1).size().width(), 801);
        EXPECT_EQ(request.create_displays().displays(0).modes(1).refresh_rate(), 60u);
        EXPECT_EQ(request.create_displays().displays(1).modes_size(), 0);
    }
    const rtcproto::VirtualDisplayControlMesg none = VirtualDisplayRequest({}, 96);
    // An empty set differs from no request: the create field is present but lists nothing.
    EXPECT_TRUE(none.has_create_displays());
    EXPECT_EQ(none.create_displays().displays_size(), 0);
}

}  // namespace
}  // namespace vopa::corran
