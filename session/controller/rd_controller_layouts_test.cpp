// The controller's monitor layouts against the aiortc test host on
// 127.0.0.1, with its windows faked: placements saved and restored across
// window-mode switches and closes, and the layout asked again, debounced.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/client_monitor_config.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "platform/testing/json_line_client.h"
#include "session/controller/rd_controller.h"
#include "session/controller/testing/controller_test.h"
#include "session/controller/testing/fake_session_window.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;

// Written out here, so lookups find nothing if the controller saves under other ids.
constexpr char kPerMonitor[] = "com.quorix.windowpermonitor";
constexpr char kAllMonitors[] = "com.qourix.windowallmonitors";

// The windows are fakes whose area a test sets directly, and time passes through gui_.RunFor on
// clock_, so placements and delays are checked without a real screen.
class RDControllerLayoutsTest : public vopa::testing::ControllerTest {
protected:
    // Streams from a host of two displays, in the single-window mode.
    void Connect() {
        ControllerTest::Connect({"320x240+0+0:1", "320x240+320+0"}, false);
        computer_ = GetContact();
    }
    // The switch is not finished when Set returns. The wait ends once the controller has
    // `openWindows` windows: two per monitor for this host, or one for both displays. False means
    // that count was not reached.
    bool SwitchWindowPerMonitor(bool perMonitor, size_t openWindows) {
        control_->windowPerMonitor.Set(perMonitor);
        return WaitOnGui([&] { return controller_->windows().size() == openWindows; });
    }
    // Looks up a saved placement, or nullptr if the mode or the monitor has no entry. The pointer
    // leads into stored_, which the next call overwrites, so use a result before calling again.
    const client::RemoteMonitorConfig* Stored(const char* modeId, const std::string& monitorId) {
        stored_ = preferences_.GetMonitorConfigs(computer_->GetUniqueId());
        const client::ConnectionMonitorConfig* mode = ClientMonitorConfig::FindConnection(stored_, modeId);
        if (!mode) return nullptr;
        for (const client::RemoteMonitorConfig& monitor : mode->monitors())
            if (monitor.monitor_id() == monitorId) return &monitor;
        return nullptr;
    }
    static QRect Area(const client::RemoteMonitorConfig& stored) {
        return {stored.frame().x(), stored.frame().y(), stored.frame().width(), stored.frame().height()};
    }
    // Counts layout requests by their log line; rfind with position 0 matches just at the start of
    // a text.
    size_t LayoutsLogged() const {
        const std::vector<std::string> texts = sink_->texts();
        return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.rfind("Setting monitor layout:", 0) == 0;
        }));
    }

    std::shared_ptr<ServerContact> computer_;
    // Keeps alive the entries that Stored returns pointers to.
    client::ConnectionMonitorConfigs stored_;
};

TEST_F(RDControllerLayoutsTest, TheSingleWindowsPlacementIsSavedWhenLeavingItsModeAndRestoredOnReturn) {
    Connect();
    const QRect placed(40, 30, 500, 400);
    // Set without GeometryChanged: the controller has to read the area itself when the mode is
    // left.
    windows_[0]->area = placed;

    ASSERT_TRUE(SwitchWindowPerMonitor(true, 2));
    const client::RemoteMonitorConfig* single = Stored(kAllMonitors, "");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(Area(*single), placed);
    EXPECT_EQ(Stored(kPerMonitor, "display-1"), nullptr) << "nothing stored yet for the mode entered";

    // A different area, so that 500x400 at 40,30 after the return can only come from the stored
    // placement.
    windows_[0]->area = QRect(0, 0, 320, 240);
    ASSERT_TRUE(SwitchWindowPerMonitor(false, 1));
    EXPECT_EQ(windows_[0]->placements.back(), "move 40,30 500x400");
    EXPECT_EQ(windows_[0]->area, placed);
    EXPECT_NE(Stored(kPerMonitor, "display-2"), nullptr) << "the windows of the mode left";
}

TEST_F(RDControllerLayoutsTest, ClosingOneWindowPerMonitorChangesOnlyItsEntry) {
    Connect();
    ASSERT_TRUE(SwitchWindowPerMonitor(true, 2));
    windows_[0]->area = QRect(10, 30, 300, 200);
    windows_[1]->area = QRect(320, 30, 300, 200);
    // Gives both monitors an entry to start from; the rest of the test shows which of them a close
    // overwrites.
    controller_->SaveMonitorConfig(kPerMonitor, controller_->windows());

    // Both windows move, but just the second is closed. Its entry becomes 330,40 250x150, while
    // the first keeps 10,30 300x200 despite its new area.
    windows_[0]->area = QRect(20, 40, 250, 150);
    windows_[1]->area = QRect(330, 40, 250, 150);
    windows_[1]->CloseWindow();
    ASSERT_NE(Stored(kPerMonitor, "display-1"), nullptr);
    EXPECT_EQ(Area(*Stored(kPerMonitor, "display-1")), QRect(10, 30, 300, 200)) << "the open window's entry stays";
    EXPECT_EQ(Area(*Stored(kPerMonitor, "display-2")), QRect(330, 40, 250, 150));
}

TEST_F(RDControllerLayoutsTest, AResizedWindowIsAskedForOnceHalfASecondAfterTheLastChange) {
    Connect();
    ASSERT_TRUE(computer_->GetBool(record_keys::kMatchScreenResolution));
    computer_->SetBool(record_keys::kChangeResolution, true);
    // Lets the request caused by the record change go out first, so it is part of `before`.
    gui_.RunFor(clock_, TimeVal(0, 600000));
    const size_t before = LayoutsLogged();
    // The resizes come at 0, 200 and 400 ms, and the check after the loop is at 600 ms. A delay
    // counted from the first resize would have ended by then, so this passes only if a resize
    // starts the wait anew.
    for (int width : {400, 450, 500}) {
        windows_[0]->area = QRect(10, 30, width, 420);
        windows_[0]->GeometryChanged();
        gui_.RunFor(clock_, TimeVal(0, 200000));
    }
    EXPECT_EQ(LayoutsLogged(), before) << "still within half a second of the last resize";
    // Now 550 ms after the last resize, past the half second, and the three resizes have led to
    // one request.
    gui_.RunFor(clock_, TimeVal(0, 350000));
    EXPECT_EQ(LayoutsLogged(), before + 1);

    // After the kept layout, sent when the record allowed layouts, and the
    // window's first size.
    const std::vector<nlohmann::json> layouts = HostReceived("desktop_client.capture_display.set_display", 3);
    ASSERT_EQ(layouts.size(), 3u);
    const nlohmann::json& bounds = layouts.back()["desktop_client"]["capture_display"]["set_display"]["displays"][0]
                                                 ["bounds"];
    // The size of the last resize, not of the first two: 500 wide, and 420 high less 20 for the
    // menu bar.
    EXPECT_EQ(bounds.value("width", 0), 500);
    EXPECT_EQ(bounds.value("height", 0), 400) << "the picture area below the menu bar";

    // Both keys lead to LayoutChanged, and 600 ms is enough for the one request they share.
    computer_->SetBool(record_keys::kUseVirtualMonitors, true);
    computer_->SetInt(record_keys::kNumberOfVirtualMonitors, 1);
    gui_.RunFor(clock_, TimeVal(0, 600000));
    EXPECT_EQ(LayoutsLogged(), before + 2) << "one burst of record changes, one request";
    // The log shows just that a layout was asked for; this waits up to 30 seconds for the host to
    // report one virtual display.
    const std::optional<nlohmann::json> created =
        host_->Run({{"cmd", "wait_event"}, {"prefix", "virtual_displays 1"}, {"timeout", 30}});
    EXPECT_TRUE(created && created->value("ok", false));
}

TEST_F(RDControllerLayoutsTest, PrivacyModeAndTheStylusFollowTheRecord) {
    Connect();
    ASSERT_TRUE(SwitchWindowPerMonitor(true, 2));
    // Flipped rather than set to a fixed value, so the record really changes whatever its default
    // is.
    computer_->SetBool(record_keys::kUseStylusRemoting, !computer_->GetBool(record_keys::kUseStylusRemoting));
    for (const auto& window : windows_) EXPECT_EQ(window->stylus, computer_->GetBool(record_keys::kUseStylusRemoting));

    // The record must start unlocked, or setting true below would change nothing.
    ASSERT_FALSE(computer_->GetBool(record_keys::kLockRemoteScreen));
    computer_->SetBool(record_keys::kLockRemoteScreen, true);
    // A request of the start, unlocked, may come first.
    bool locked = false;
    // The first pass looks at one request. If that is the unlocked one from the start, the second
    // pass waits for two and looks at the last.
    for (int count = 1; count <= 2 && !locked; ++count) {
        const std::vector<nlohmann::json> requests = HostReceived("desktop_client.physical_screen_control", count);
        ASSERT_FALSE(requests.empty());
        locked = requests.back()["desktop_client"]["physical_screen_control"].value("flag_1", false);
    }
    EXPECT_TRUE(locked);
}

}  // namespace
}  // namespace vopa
