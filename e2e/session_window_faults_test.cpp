// Sessions whose host has more than one display, as a person meets them:
// the display windows are found on the X server by their titles and read
// back from it.

#include <QMenuBar>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/session_window_fixture.h"

namespace vopa::e2e {
namespace {

// The visible windows of this process whose names match `nameRegex`.
std::vector<std::string> OurWindowsNamed(const std::string& nameRegex) {
    const auto found = platform::testing::RunProgram(
        {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(getpid()), "--name", nameRegex});
    std::vector<std::string> windows;
    if (!found || found->exitCode != 0) return windows;
    std::istringstream lines(found->output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) windows.push_back(line);
    return windows;
}

using SessionWindowFaultsTest = SessionWindowTest;

// Two displays side by side, 160 pixels wide each, over the host's four bars:
// each window shows its display's two bars.
TEST_P(SessionWindowFaultsTest, ASecondHostDisplayOpensASecondWindowInWindowPerMonitorMode) {
    std::shared_ptr<ServerContact> computer =
        StartComputer({"--display", "160x240+0+0:1", "--display", "160x240+160+0"});
    computer->SetDisplayName("Lab");
    computer->SetBool(keys::kWindowPerMonitor, true);
    Open(computer);
    ASSERT_TRUE(Streams()) << "no picture";
    ASSERT_TRUE(WaitOnGui([&] { return controller_->windows().size() == 2; })) << "a window per display";
    ASSERT_TRUE(WaitUntilPlaced());

    std::vector<RDWindowQt*> shown;
    for (SessionWindow* window : controller_->windows()) {
        RDWindowQt* display = static_cast<DisplaySessionWindow*>(window)->window();
        // Apart, as a window is never narrower than its menus.
        display->setGeometry(40 + 400 * static_cast<int>(shown.size()), 40, 160, 240 + display->menuBar()->height());
        shown.push_back(display);
    }
    for (RDWindowQt* display : shown)
        ASSERT_TRUE(WaitOnGui([&] {
            return display->bitmapReady && display->windowHandle()->isExposed() &&
                   display->renderer->GetWidget()->size() == QSize(160, 240);
        })) << "each window shown at its display's size";
    ASSERT_TRUE(Streams());

    for (int display = 0; display < 2; ++display) {
        const std::string id = std::to_string(shown[display]->winId());
        const std::string title = fmt::format("^Lab - Display {}$", display + 1);
        EXPECT_TRUE(WaitOnGui([&] {
            const std::vector<std::string> onScreen = OurWindowsNamed(title);
            return std::find(onScreen.begin(), onScreen.end(), id) != onScreen.end();
        })) << "the X server shows the window of display " << display + 1;
        const QPoint origin = shown[display]->renderer->GetWidget()->mapTo(shown[display], QPoint(0, 0));
        Screenshot shot;
        ASSERT_TRUE(WaitOnGui([&] { return !(shot = TakeScreenshot(id)).empty(); })) << "no screenshot";
        EXPECT_GE(BarsPsnr(shot, origin.x(), origin.y(), 2 * display, 2), 35.0) << "display " << display + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Reaches, SessionWindowFaultsTest, ::testing::ValuesIn(AllReaches()), ReachName);

}  // namespace
}  // namespace vopa::e2e
