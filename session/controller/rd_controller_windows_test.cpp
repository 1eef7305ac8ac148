// The controller's windows following the test host's displays: one window
// for all displays or one per remote monitor, with the controller's windows
// faked and the time on the manual clock.

#include "session/controller/rd_controller.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "session/controller/testing/controller_test.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;

using RDControllerWindowsTest = vopa::testing::ControllerTest;
using Ids = std::vector<std::string>;

// The host's list grows, shrinks and then empties, and the open windows are checked after each
// step. windows_ keeps the fakes in order of creation and still holds the closed ones, while
// WindowIds() leaves closed ones out, so an index such as windows_[2] stays valid after that
// window has gone.
TEST_F(RDControllerWindowsTest, WindowsPerMonitorFollowTheHostsDisplays) {
    Connect({"320x240+0+0:1", "320x240+320+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"})) << "the first window takes the first monitor";

    ASSERT_TRUE(Publish({"320x240+0+0:1", "320x240+320+0", "320x240+640+0"}));
    EXPECT_TRUE(WaitForWindows({"display-1", "display-2", "display-3"}));
    EXPECT_EQ(windows_.size(), 3u) << "one new window";
    EXPECT_TRUE(windows_.back()->shown);

    // Two of the three monitors vanish together, so each of their windows must be closed exactly
    // once, while the first window keeps its monitor.
    ASSERT_TRUE(Publish({"320x240+0+0:1"}));
    EXPECT_TRUE(WaitForWindows({"display-1"}));
    EXPECT_EQ(windows_[1]->closes, 1);
    EXPECT_EQ(windows_[2]->closes, 1);

    // An empty list matches no window at all, yet it must neither close the last window nor end
    // the controller: closes and closed_ both stay 0.
    ASSERT_TRUE(Publish({}));
    EXPECT_EQ(WindowIds(), Ids{"display-1"}) << "the last window stays, with its monitor";
    EXPECT_EQ(windows_[0]->closes, 0);
    EXPECT_EQ(closed_, 0);
}

TEST_F(RDControllerWindowsTest, AWindowTheUserClosedIsNotReopenedForTheSameList) {
    Connect({"320x240+0+0:1", "320x240+320+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"}));

    // Publishing the same two displays again must not undo the user's choice. The size of windows_
    // is checked as well as the ids, since a window that was made and closed again would show up
    // only there.
    windows_[1]->CloseWindow();
    ASSERT_TRUE(Publish({"320x240+0+0:1", "320x240+320+0"}));
    EXPECT_EQ(WindowIds(), Ids{"display-1"});
    EXPECT_EQ(windows_.size(), 2u) << "no window made for the second display";
}

TEST_F(RDControllerWindowsTest, SwitchingToWindowPerMonitorOpensTheOthers) {
    Connect({"320x240+0+0:1", "320x240+320+0", "320x240+640+0"}, false);
    // A window that stands for all displays has the empty string as its monitor id.
    ASSERT_EQ(WindowIds(), Ids{""});
    EXPECT_TRUE(WaitOnGui([&] { return windows_[0]->title == "Lab - Display 1"; }))
        << "the stored display, the primary one: " << windows_[0]->title;

    // The existing window is reused for display 1 and two more are added, so indexes 0 and 2 carry
    // the titles of the first and third display.
    control_->windowPerMonitor.Set(true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2", "display-3"}));
    EXPECT_TRUE(GetContact()->GetBool(record_keys::kWindowPerMonitor));
    EXPECT_EQ(windows_[0]->title, "Lab - Display 1");
    EXPECT_EQ(windows_[2]->title, "Lab - Display 3");
}

TEST_F(RDControllerWindowsTest, AllDisplaysClosesTheOtherWindowsAndSelectsEveryDisplayLater) {
    Connect({"320x240+0+0:1", "320x240+320+0", "320x240+640+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2", "display-3"}));

    // Choosing "all" in any one window ends the mode for the whole controller. Here the second
    // window asks, but the first is the one that stays and its id becomes empty.
    windows_[1]->DisplaySelected("all");
    EXPECT_FALSE(control_->windowPerMonitor.Get());
    ASSERT_TRUE(WaitForWindows({""}));
    EXPECT_EQ(windows_[1]->closes, 1);
    EXPECT_EQ(windows_[2]->closes, 1);
    EXPECT_FALSE(GetContact()->GetBool(record_keys::kWindowPerMonitor));
    EXPECT_EQ(GetContact()->GetString(record_keys::kSelectedDisplayId), "display-1") << "the stored display first";

    // The selection changes in two stages. After 40000 on the manual clock the stored display must
    // still be selected; the next 20000 bring the total to 60000, by which time the empty id,
    // meaning every display, must be stored.
    gui_.RunFor(clock_, TimeVal(0, 40000));
    EXPECT_EQ(GetContact()->GetString(record_keys::kSelectedDisplayId), "display-1");
    gui_.RunFor(clock_, TimeVal(0, 20000));
    EXPECT_EQ(GetContact()->GetString(record_keys::kSelectedDisplayId), "") << "every display";
}

TEST_F(RDControllerWindowsTest, EachWindowIsLaidOutOnceAndDrawsEveryFrame) {
    // Each display reads as width x height + x + y, so "160x240+160+0" must reach the second
    // window as QRectF(160, 0, 160, 240).
    Connect({"160x240+0+0:1", "160x240+160+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"}));
    ASSERT_TRUE(Streams());
    // The second round gives a window the chance to be laid out again, which the one-element
    // layout lists below rule out, and to draw at least twice.
    ASSERT_TRUE(Streams());

    EXPECT_EQ(windows_[0]->layouts, std::vector<QRectF>{QRectF(0, 0, 160, 240)});
    EXPECT_EQ(windows_[1]->layouts, std::vector<QRectF>{QRectF(160, 0, 160, 240)});
    EXPECT_GE(windows_[1]->drawn.size(), 2u);
    for (const QRectF& drawn : windows_[1]->drawn) EXPECT_EQ(drawn, QRectF(160, 0, 160, 240));
    EXPECT_EQ(GetContact()->GetInt(record_keys::kServerConnectionStatusNonPersisted), 3);
}

TEST_F(RDControllerWindowsTest, FullScreenIsTheStartTypeOfTheComputer) {
    MakeController(Computer());
    windows_[0]->FullscreenChanged(true);
    EXPECT_EQ(GetContact()->GetInt(record_keys::kServerStartInWindowType), 1);
    windows_[0]->FullscreenChanged(false);
    EXPECT_EQ(GetContact()->GetInt(record_keys::kServerStartInWindowType), 0);
}

// The mode is switched on before the host has named any monitors. The choice is still stored with
// the computer, but the single window keeps its empty id and is not closed.
TEST_F(RDControllerWindowsTest, WindowPerMonitorWithoutRemoteMonitorsKeepsTheOneWindow) {
    MakeController(Computer());
    session_->GetSessionControl()->windowPerMonitor.Set(true);
    gui_.RunPending();
    EXPECT_EQ(WindowIds(), Ids{""});
    EXPECT_EQ(windows_[0]->closes, 0);
    EXPECT_TRUE(GetContact()->GetBool(record_keys::kWindowPerMonitor));
}

TEST_F(RDControllerWindowsTest, DisplayLabelsAndTitles) {
    std::shared_ptr<ServerContact> computer = Computer();
    computer->SetDisplayName("Lab");
    MakeController(computer);
    EXPECT_EQ(windows_[0]->title, "Lab") << "one monitor: the computer's name";
    MonitorInfo first;
    first.ID = "left";
    MonitorInfo second;
    second.ID = "right";
    // The second argument is the selected display. Labels follow the position in the list and not
    // the id, so "right", listed second, is "Display 2".
    session_->GetSessionControl()->ApplyDisplays({first, second}, "right");

    struct Case {
        std::string id;
        std::string label;
    };
    // Two ids are not in the list: the empty one means all displays, and one that matches nothing
    // gets "Unknown".
    for (const Case& test : std::vector<Case>{{"left", "Display 1"}, {"right", "Display 2"}, {"", "All Displays"},
                                              {"elsewhere", "Unknown"}}) {
        EXPECT_EQ(controller_->GetDisplayLabel(test.id), test.label) << test.id;
    }
    EXPECT_EQ(controller_->GetDisplayTitleWithName("right"), "Lab - Display 2");
    // The labels above are right at once, but the window's title is checked only after the queued
    // GUI work has run.
    gui_.RunPending();
    EXPECT_EQ(windows_[0]->title, "Lab - Display 2") << "the selected display";
    EXPECT_EQ(controller_->GetWindowDisplayTitle(windows_[0].get()), "Display 2");
    // In a normal window the display title is the label alone; once the window is full screen it
    // includes the computer's name.
    windows_[0]->fullscreen = true;
    EXPECT_EQ(controller_->GetWindowDisplayTitle(windows_[0].get()), "Lab - Display 2");
}

}  // namespace
}  // namespace vopa
