// Sessions whose host has more than one display or goes away, as a person
// meets them: the display windows and the error dialog are found on the X
// server by their titles and read back from it.

#include <QApplication>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <set>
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

size_t DistinctColours(const Screenshot& shot) {
    std::set<std::string> colours;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) colours.insert(shot.rgb.substr(i, 3));
    return colours.size();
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

// The error dialog of this process titled `title`, read from the screen and
// dismissed with Escape as a person would, on a thread of its own while the
// dialog runs modally on the GUI thread; empty when none came within 40 s.
std::future<Screenshot> AnswerTheErrorDialog(const std::string& title) {
    return std::async(std::launch::async, [title] {
        const std::string dialog = WaitForWindow(getpid(), "^" + title + "$", std::chrono::seconds(40));
        Screenshot shot;
        if (!dialog.empty()) {
            platform::testing::WaitFor([&] { return !(shot = TakeScreenshot(dialog)).empty(); },
                                       std::chrono::seconds(10));
            if (Activate(dialog)) PressKeys({"Escape"});
        }
        // A dialog that could not be answered must not hold the test for ever.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            },
            Qt::QueuedConnection);
        return shot;
    });
}

// A cloud host that stops after its picture was shown is tried once more
// without a word; when the service then finds it offline, the error dialog
// tells the user. A direct host closing its connection ends the session as
// a clean end: no reconnect, no dialog, the windows close.
TEST_P(SessionWindowFaultsTest, AHostStoppedAfterAPictureIsRetriedOnceThenShownOfflineUnlessReachedDirectly) {
    const bool cloud = GetParam().reach != Reach::kDirect;
    realErrorDialog_ = true;
    std::shared_ptr<ServerContact> computer = StartComputer();
    computer->SetDisplayName("Lab");
    Open(computer);
    ASSERT_NO_FATAL_FAILURE(ExpectStreamingIntoItsWindow());

    std::future<Screenshot> answering;
    if (cloud) answering = AnswerTheErrorDialog("Error connecting to Lab");
    hosts_.StopAll();
    EXPECT_TRUE(watch_.WaitOnGui([&] { return closed_ > 0; }, std::chrono::seconds(60))) << "the windows close";
    EXPECT_EQ(closed_, 1);
    if (!cloud) {
        EXPECT_EQ(CountLogged("Possible transient network error, reconnecting..."), 0u);
        EXPECT_TRUE(dialogs_.empty());
        return;
    }
    const Screenshot dialog = answering.get();
    EXPECT_EQ(CountLogged("Possible transient network error, reconnecting..."), 1u) << "one silent reconnect";
    ASSERT_EQ(dialogs_.size(), 1u) << "the error dialog, after the reconnect failed";
    EXPECT_EQ(dialogs_[0].text, "Lab is offline");
    EXPECT_FALSE(dialog.empty()) << "the dialog on the screen";
    EXPECT_GT(DistinctColours(dialog), 10u) << "the dialog drawn";
}

INSTANTIATE_TEST_SUITE_P(Reaches, SessionWindowFaultsTest, ::testing::ValuesIn(AllReaches()), ReachName);

}  // namespace
}  // namespace vopa::e2e
