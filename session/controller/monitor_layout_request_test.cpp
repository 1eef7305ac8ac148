#include "session/controller/monitor_layout_request.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

// One row of the sizing table: the four conditions that select a rule and the size expected. The
// measurements are the same for all rows and are set in the loop.
struct SizingCase {
    const char* name;
    bool match;
    int32_t startType;
    bool firstFrame;
    bool hostResizes;
    QSize expected;
};

TEST(MonitorLayoutRequestTest, TheSizeAskedOfTheHost) {
    // Two results are derived: the free area gives 1040 - 24 = 1016 lines, the window's picture
    // area 700 - 24 = 676. The others are the screen's or the record's size unchanged.
    const SizingCase cases[] = {
        {"full-screen start before the first frame: the whole screen", true, 1, false, false, {1920, 1080}},
        {"windowed start: the free area below the menu bar", true, 0, false, false, {1920, 1016}},
        {"all-displays start: the free area as well", true, 2, false, true, {1920, 1016}},
        {"not matching the screen: the record's size", false, 1, false, true, {1280, 800}},
        {"after the first frame, a host that follows: the picture area", true, 1, true, true, {1000, 676}},
        {"after the first frame, a host that cannot follow: the record's size", true, 1, true, false, {1280, 800}},
        {"after the first frame, not matching: the record's size", false, 0, true, true, {1280, 800}},
    };
    for (const SizingCase& c : cases) {
        MonitorSizingFacts facts;
        facts.matchScreenResolution = c.match;
        facts.startWindowType = c.startType;
        facts.firstFrameReceived = c.firstFrame;
        facts.hostResizes = c.hostResizes;
        // The four sizes all differ, so a rule that read the wrong one would show in the result.
        facts.screenSize = {1920, 1080};
        facts.availableSize = {1920, 1040};
        facts.windowSize = {1000, 700};
        facts.menuBarHeight = 24;
        facts.fixedSize = {1280, 800};
        EXPECT_EQ(RequestedMonitorSize(facts), c.expected) << c.name;
    }
}

TEST(MonitorLayoutRequestTest, AMenuBarNotLaidOutCountsWithTheRecordedHeight) {
    EXPECT_EQ(EffectiveMenuBarHeight(QRect(), 30), 30);
    // With height 0 the bottom is -1, one above the top, so the width of 800 makes no difference.
    EXPECT_EQ(EffectiveMenuBarHeight(QRect(0, 0, 800, 0), 30), 30);
    // Here the bottom is 21, so the bar's own 22 wins over the recorded 30.
    EXPECT_EQ(EffectiveMenuBarHeight(QRect(0, 0, 800, 22), 30), 22);
    EXPECT_EQ(EffectiveMenuBarHeight(QRect(), 0), 0) << "no main window shown yet";
}

TEST(MonitorLayoutRequestTest, EveryEntryIsAPrimaryPhysicalMonitorAtTheOriginAndIsLoggedOneALine) {
    // Two entries, so that the checks on the second show that it is not placed beside the first
    // but has the same origin.
    const std::vector<MonitorInfo> layout = {RequestedMonitor("display-1", {1280, 800}),
                                             RequestedMonitor("display-2", {640, 480})};
    EXPECT_EQ(layout[1].ID, "display-2");
    EXPECT_EQ(layout[1].Origin, (Point{0, 0}));
    EXPECT_EQ(layout[1].Size, (Size{640, 480}));
    EXPECT_EQ(layout[1].PhysicalSize, (Size{0, 0}));
    EXPECT_TRUE(layout[1].Primary);
    EXPECT_FALSE(layout[1].Virtual);
    EXPECT_EQ(layout[1].Orientation, 0);
    EXPECT_EQ(layout[1].Scale, 100);
    // The text is compared whole. The line break comes before each entry, so the log prefix stands
    // alone on its line.
    EXPECT_EQ(DescribeMonitorLayout(layout),
              "\nID:display-1, Origin:(x:0, y:0), Size:(w:1280, h:800), PhysicalSize:(w:0, h:0), Primary:true, "
              "Virtual: falseOrientation:0, Scale:100"
              "\nID:display-2, Origin:(x:0, y:0), Size:(w:640, h:480), PhysicalSize:(w:0, h:0), Primary:true, "
              "Virtual: falseOrientation:0, Scale:100");
}

}  // namespace
}  // namespace vopa
