// Display windows placed on two local screens side by side (the left one
// 1024x768, the right one 1280x1024 at x 1024), under openbox: stored
// placements restored, screens that are gone, and the sizes asked of the host.

#include "session/controller/rd_window_placement.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/contact_keys.h"
#include "contacts/input_profile_helper.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "platform/testing/run_program.h"
#include "session/controller/local_screens.h"
#include "session/controller/monitor_layouts.h"
#include "session/rd_session.h"
#include "ui/display/testing/bound_window.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using State = client::RemoteMonitorConfig;
using testing::ProcessEventsUntil;
namespace record_keys = contact_keys;

constexpr char kAllMonitors[] = "com.qourix.windowallmonitors";
// Covers x 1024 to 2303, directly right of the left screen.
const QRect kRightScreen(1024, 0, 1280, 1024);

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Each test gets a real window, shown and framed by the window manager, with a MonitorLayouts that
// places it through placement_. Window moves take effect asynchronously, so tests wait for the
// geometry they expect before checking anything else.
class RDWindowPlacementTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    RDWindowPlacementTest() {
        profiles_.RunStartUpSequence();
        RDSession::Dependencies sessionDependencies;
        sessionDependencies.profiles = &profiles_;
        sessionDependencies.preferences = &preferences_;
        session_ = std::make_shared<RDSession>(logger->GetComponent("test"), &manualGui_, computer_, nullptr, nullptr,
                                               std::move(sessionDependencies));
        MonitorLayouts::Dependencies dependencies;
        // Every remote monitor is reported as 800x600, whatever its id. The tests that fall back
        // to the remote size look for these numbers.
        dependencies.remoteMonitorSize = [](const std::string&) { return QSize(800, 600); };
        // Reads the member on each call, so a test can still change firstFrame_ after the fixture
        // is built.
        dependencies.firstFrameReceived = [this] { return firstFrame_; };
        layouts_ = std::make_unique<MonitorLayouts>(logger->GetComponent("rdc"), session_, preferences_,
                                                    std::move(dependencies));
        window->show();
        // openbox has framed it once the title bar shows in the geometry.
        EXPECT_TRUE(ProcessEventsUntil([&] { return window->geometry().top() > window->frameGeometry().top(); }));
    }

    // Moves the window's client area to `area` and waits until it is there.
    bool PlaceAt(const QRect& area) {
        window->setGeometry(area);
        // The window's screen follows the move a little later.
        return ProcessEventsUntil(
            [&] { return window->geometry() == area && window->screen()->geometry().contains(area.center()); });
    }
    // Applies the config to the one window of the fixture.
    void ApplyAll(const client::ConnectionMonitorConfig& config) {
        layouts_->ApplyMonitorConfig(config, {&placement_});
    }
    client::ConnectionMonitorConfig StoredWindow(const char* screen, const QRect& area) {
        client::ConnectionMonitorConfig config;
        config.add_monitors()->CopyFrom(StoredMonitor(screen, area));
        return config;
    }
    // Builds a record for a normal window. The screen is stored as text and the area in desktop
    // coordinates, and the two are independent, so a test can pair a valid screen with an area
    // that lies on none.
    static State StoredMonitor(const char* screen, const QRect& area) {
        State stored;
        stored.set_local_screen(screen);
        stored.set_window_state(State::WINDOWED);
        stored.mutable_frame()->set_x(area.x());
        stored.mutable_frame()->set_y(area.y());
        stored.mutable_frame()->set_width(area.width());
        stored.mutable_frame()->set_height(area.height());
        return stored;
    }

    // The order of these members matters. The folders exist before preferences_ and outlast it,
    // profiles_ and manualGui_ take references to the members above them, and layouts_ goes before
    // the session it works on.
    vopa::testing::TempSettingsFolders folders_;
    Preferences preferences_;
    InputProfileHelper profiles_{preferences_};
    vopa::testing::ManualClock clock_;
    vopa::testing::ManualThreadRunner manualGui_{clock_};
    std::shared_ptr<ServerContact> computer_ = CreateServerContact(2);
    bool firstFrame_ = true;
    std::shared_ptr<RDSession> session_;
    std::unique_ptr<MonitorLayouts> layouts_;
    // The window belongs to the BoundWindow base, which is built before the members, so the
    // pointer is already set here.
    RDWindowPlacement placement_{window.get()};
};

TEST_F(RDWindowPlacementTest, TheApplicationSeesTwoScreensSideBySide) {
    const std::vector<ScreenArea> screens = LocalScreens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].geometry, QRect(0, 0, 1024, 768));
    EXPECT_EQ(screens[1].geometry, kRightScreen);
    // The centre of this area is about (1549, 349), on the right screen, whose number counts from
    // 0 and is therefore 1.
    ASSERT_TRUE(PlaceAt(QRect(1200, 100, 700, 500)));
    EXPECT_EQ(placement_.ScreenNumber(), 1);
}

TEST_F(RDWindowPlacementTest, AWindowSavedOnTheRightScreenGoesBackThere) {
    const QRect saved(1200, 100, 700, 500);
    ASSERT_TRUE(PlaceAt(saved));
    // Saving and loading use the same key, so the config applied further down is the one written
    // here and not the default.
    layouts_->SaveMonitorConfig(kAllMonitors, {&placement_});
    const client::ConnectionMonitorConfigs stored = preferences_.GetMonitorConfigs(computer_->GetUniqueId());
    ASSERT_EQ(stored.connections_size(), 1);
    EXPECT_EQ(stored.connections(0).monitors(0).local_screen(), "1");

    // Moves the window to the left screen first; otherwise the restore would have nothing to
    // change and the checks would pass by themselves.
    ASSERT_TRUE(PlaceAt(QRect(100, 100, 500, 400)));
    ApplyAll(layouts_->StoredOrDefaultConfig(kAllMonitors));
    EXPECT_TRUE(ProcessEventsUntil([&] { return window->geometry() == saved; })) << Text(window->geometry());
    EXPECT_EQ(placement_.ScreenNumber(), 1);
    EXPECT_EQ(window->screen()->geometry(), kRightScreen);
}

TEST_F(RDWindowPlacementTest, AnAreaOnAScreenThatIsGoneFitsTheRemoteMonitorOnTheStoredScreen) {
    ASSERT_TRUE(PlaceAt(QRect(100, 100, 500, 400)));
    // x 5000 lies beyond the right screen, which ends at 2304, so the stored area can't be used.
    // The stored screen "1" does exist and decides where the window goes, although the window
    // starts on screen 0.
    ApplyAll(StoredWindow("1", QRect(5000, 100, 700, 500)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return placement_.ScreenNumber() == 1 && window->width() == 800; }))
        << Text(window->geometry());
    // The frame is checked rather than the client area, so the title bar and borders must fit on
    // the screen too.
    EXPECT_TRUE(kRightScreen.contains(window->frameGeometry())) << Text(window->frameGeometry());
    // The window's height includes its menu bar; only the rest is left for the remote picture.
    EXPECT_EQ(window->height() - window->menuBar()->height(), 600) << "the remote monitor's own size";
}

TEST_F(RDWindowPlacementTest, AScreenNumberThatIsGoneFitsTheWindowOnItsOwnScreen) {
    ASSERT_TRUE(PlaceAt(QRect(100, 100, 500, 400)));
    // Neither part of the record is usable: there are just screens 0 and 1, and x 5000 is on
    // neither. The window stays on screen 0, where it was placed, and only takes the remote
    // monitor's size.
    ApplyAll(StoredWindow("7", QRect(5000, 100, 700, 500)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->width() == 800; })) << Text(window->geometry());
    EXPECT_EQ(placement_.ScreenNumber(), 0);
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(window->frameGeometry())) << Text(window->frameGeometry());
}

TEST_F(RDWindowPlacementTest, BeforeTheFirstPictureTheHostIsAskedForTheScreenThatHoldsTheWindow) {
    // Must be false before SendMonitorLayout is called, as the layouts object asks for it through
    // the callback set up in the constructor.
    firstFrame_ = false;
    computer_->SetBool(record_keys::kMatchScreenResolution, true);
    // For a full screen start the host is asked for the whole screen under the window, not the
    // window's own size: 700x500 on the right screen gives 1280x1024, and 500x400 on the left
    // gives 1024x768.
    const struct {
        QRect area;
        int32_t startType;
        Size expected;
    } cases[] = {
        {QRect(1200, 100, 700, 500), start_window::kFullScreen, {1280, 1024}},
        {QRect(100, 100, 500, 400), start_window::kFullScreen, {1024, 768}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PlaceAt(c.area));
        computer_->SetInt(record_keys::kServerStartInWindowType, c.startType);
        layouts_->SendMonitorLayout({&placement_});
        // One window was passed, so its size is entry 0.
        EXPECT_EQ(session_->GetMonitorLayout().at(0).Size, c.expected) << Text(c.area);
    }
    // A windowed start: the screen's free area below the window's menu bar.
    computer_->SetInt(record_keys::kServerStartInWindowType, start_window::kWindowed);
    layouts_->SendMonitorLayout({&placement_});
    // Relies on the last case of the loop having left the window on the left screen, which is
    // screen 0. The available geometry leaves out space reserved by panels, and the menu bar's
    // height comes off as well.
    const QRect available = QGuiApplication::screens().at(0)->availableGeometry();
    EXPECT_EQ(session_->GetMonitorLayout().at(0).Size,
              (Size{available.width(), available.height() - window->menuBar()->height()}));
}

}  // namespace
}  // namespace vopa
