// The monitor layouts of a direct session against the aiortc test host on
// 127.0.0.1: what reaches the host, and what is stored and restored, with the
// windows and local screens faked.

#include "session/controller/monitor_layouts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/client_monitor_config.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "platform/testing/json_line_client.h"
#include "session/controller/testing/controller_test.h"
#include "session/controller/testing/fake_session_window.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

using State = client::RemoteMonitorConfig;
namespace record_keys = contact_keys;

// These ids are the keys of stored layouts, so each must match the spelling in use letter by
// letter. If this one differed from kWindowPerMonitorModeId, StoredOrDefaultConfig() would answer
// with the single-window default.
constexpr char kPerMonitor[] = "com.quorix.windowpermonitor";
constexpr char kAllMonitors[] = "com.qourix.windowallmonitors";

// Two screens side by side, the left one with a panel at its bottom.
const std::vector<ScreenArea> kScreens = {
    {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740)},
    {QRect(1024, 0, 1280, 1024), QRect(1024, 0, 1280, 1024)},
};

// A fake window of `id` with its client area at `at` on local screen `on`.
struct FakePlacedWindow : testing::FakeSessionWindow {
    // Sets the base class's fields directly. Tests change them again later to act out a window
    // that was moved or put on another screen.
    FakePlacedWindow(std::string id, QRect at, int on) : FakeSessionWindow(std::move(id)) {
        area = at;
        screen = on;
    }
};

// Holds a real session and real preferences, with windows and screens faked. A test first picks a
// computer, either Computer() with a running host or Offline(), then calls MakeLayouts(), and
// Connect() only if the host has to answer. Offline tests set firstFrame_ themselves where saving
// is to work.
class MonitorLayoutsTest : public testing::ControllerTest {
protected:
    void TearDown() override {
        // The layouts share the session and refer to preferences_, so they go before the base
        // class takes down its part.
        layouts_.reset();
        ControllerTest::TearDown();
    }

    // A computer at a host with a command port.
    std::shared_ptr<ServerContact> Computer(std::vector<std::string> hostOptions) {
        // Port 0 leaves the choice to the host; the port it took is read back below, once the host
        // is there.
        hostOptions.insert(hostOptions.end(), {"--command-port", "0"});
        std::shared_ptr<ServerContact> computer = ControllerTest::Computer(hostOptions);
        commandPort_ = CommandPort().value_or(0);
        return computer;
    }
    // One whose record was never connected.
    std::shared_ptr<ServerContact> Offline() { return CreateServerContact(2); }

    // The layouts read the record on each call, so a test may still change the computer after
    // this.
    void MakeLayouts(std::shared_ptr<ServerContact> computer) {
        RDSession::Dependencies sessionDependencies;
        sessionDependencies.profiles = &profiles_;
        sessionDependencies.preferences = &preferences_;
        session_ = std::make_shared<RDSession>(logger_->GetComponent("test"), &gui_, std::move(computer), nullptr,
                                               nullptr, std::move(sessionDependencies));
        MonitorLayouts::Dependencies dependencies;
        // Returns a copy of the present list each time, so removing an entry from screens_ acts
        // like unplugging a screen.
        dependencies.screens = [this] { return screens_; };
        dependencies.remoteMonitorSize = [](const std::string& id) {
            // The sizes differ by monitor, so the "fit" texts show which monitor was asked about.
            return id == "display-2" ? QSize(800, 600) : QSize(320, 240);
        };
        dependencies.firstFrameReceived = [this] { return firstFrame_; };
        dependencies.fullScreenLeft = [this](PlacedWindow&) { ++fullScreenLeft_; };
        layouts_ = std::make_unique<MonitorLayouts>(logger_->GetComponent("rdc"), session_, preferences_,
                                                    std::move(dependencies));
        // Comes before Connect() starts the session, so that the watch is in place for its first
        // events.
        watch_.Follow(*session_);
    }
    // The picture is up, and the host's information is published as at the
    // first frame.
    void Connect() {
        session_->StartSession();
        // A failed ASSERT leaves only this helper, not the test that called it; firstFrame_ then
        // stays false.
        ASSERT_TRUE(Streams());
        // SendMonitorLayout() reads the host's capability bits from here, and they decide whether
        // the window's size or the record's is asked for.
        session_->GetSessionControl()->remoteServerInfo.Set(session_->protocol()->GetRemoteServerInfo());
        firstFrame_ = true;
    }
    // `count` is a total that takes in messages received earlier: the second request of a kind is
    // awaited with 2 and found at index 1.
    std::optional<nlohmann::json> HostWaits(const std::string& path, int count) {
        platform::testing::JsonLineClient host(commandPort_);
        return host.Run({{"cmd", "wait"}, {"has", path}, {"count", count}, {"timeout", 30}});
    }
    // The sizes of the displays of every layout the host received.
    std::vector<std::vector<std::string>> HostLayouts(int count) {
        std::vector<std::vector<std::string>> layouts;
        const std::optional<nlohmann::json> answer = HostWaits("desktop_client.capture_display.set_display", count);
        // A failed wait gives an empty list, which differs from any layouts a test expects.
        if (!answer || !answer->value("ok", false)) return layouts;
        for (const nlohmann::json& message : (*answer)["messages"]) {
            std::vector<std::string> sizes;
            // Each display becomes "id WxH". One without an id leaves the space in front, as in "
            // 1280x1024".
            for (const nlohmann::json& display : message["desktop_client"]["capture_display"]["set_display"]["displays"])
                sizes.push_back(display.value("id", "") + " " +
                                std::to_string(display["bounds"].value("width", 0)) + "x" +
                                std::to_string(display["bounds"].value("height", 0)));
            layouts.push_back(sizes);
        }
        return layouts;
    }
    client::ConnectionMonitorConfigs Stored() { return preferences_.GetMonitorConfigs(session_->contact()->GetUniqueId()); }
    const client::ConnectionMonitorConfig* StoredMode(const char* modeId) {
        // FindConnection() points into the set it is given, so the copy is kept in a member. The
        // pointer returned is good until the next call of StoredMode().
        stored_ = Stored();
        return ClientMonitorConfig::FindConnection(stored_, modeId);
    }

    uint16_t commandPort_ = 0;
    std::vector<ScreenArea> screens_ = kScreens;
    bool firstFrame_ = false;
    int fullScreenLeft_ = 0;
    client::ConnectionMonitorConfigs stored_;
    std::unique_ptr<MonitorLayouts> layouts_;
};

// The same window asks twice, before and after the first frame, and gets its size from a different
// rule each time.
TEST_F(MonitorLayoutsTest, AFullScreenStartAsksForTheWholeScreenThenTheRecordsSizeFromAHostThatCannotFollow) {
    // Makes the host report that it cannot follow, which sends the second request to the record's
    // size instead of the window's.
    std::shared_ptr<ServerContact> computer = Computer({"--peer-info", R"({"supportsResolutionChange": false})"});
    computer->SetBool(record_keys::kMatchScreenResolution, true);
    computer->SetBool(record_keys::kChangeResolution, true);
    computer->SetInt(record_keys::kServerStartInWindowType, start_window::kFullScreen);
    computer->SetInt(record_keys::kResolutionWidth, 1280);
    computer->SetInt(record_keys::kResolutionHeight, 800);
    MakeLayouts(computer);
    FakePlacedWindow window("", QRect(1100, 40, 900, 700), 1);
    // SendMonitorLayout() does not create the protocol object, and without one the first layout
    // would stay in the session alone.
    session_->EnsureProtocolInitialized();
    layouts_->SendMonitorLayout({&window});
    // The window is on screen 1, which is 1280x1024; its own 900x700 plays no part before the
    // first frame.
    EXPECT_EQ(session_->GetMonitorLayout().at(0).Size, (Size{1280, 1024})) << "the right screen, whole";

    Connect();
    layouts_->SendMonitorLayout({&window});
    // The first of the two was asked for before the connection, so this also shows that it reached
    // the host, and in order.
    const std::vector<std::vector<std::string>> received = HostLayouts(2);
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{" 1280x1024"}, {" 1280x800"}}));
    // Matches the second request alone, since the first was logged with a height of 1024.
    EXPECT_EQ(CountLogged("Setting monitor layout: \nID:, Origin:(x:0, y:0), Size:(w:1280, "
                                                 "h:800), PhysicalSize:(w:0, h:0), Primary:true, Virtual: "
                                                 "falseOrientation:0, Scale:100"),
              1u);
}

TEST_F(MonitorLayoutsTest, AHostThatFollowsIsAskedForEachWindowsPictureArea) {
    // Two displays, so that the host knows both ids the windows below carry.
    std::shared_ptr<ServerContact> computer = Computer({"--display", "640x480", "--display", "800x600+640+0"});
    computer->SetBool(record_keys::kMatchScreenResolution, true);
    computer->SetBool(record_keys::kChangeResolution, true);
    MakeLayouts(computer);
    FakePlacedWindow left("display-1", QRect(10, 30, 900, 700), 0);
    FakePlacedWindow right("display-2", QRect(1100, 40, 1000, 800), 1);
    right.menuBar = QRect();  // not laid out yet: no main window recorded a height
    Connect();

    layouts_->SendMonitorLayout({&left, &right});
    // The left window's menu bar takes 20 lines, so 900x700 becomes 900x680. The right one has no
    // bar laid out and the recorded height is 0, so it keeps all of its 1000x800.
    EXPECT_EQ(HostLayouts(1).back(), (std::vector<std::string>{"display-1 900x680", "display-2 1000x800"}));
}

TEST_F(MonitorLayoutsTest, WithoutChangeResolutionTheSessionKeepsTheLayoutButTheHostHearsNothing) {
    std::shared_ptr<ServerContact> computer = Computer({});
    computer->SetBool(record_keys::kChangeResolution, false);
    computer->SetBool(record_keys::kMatchScreenResolution, false);
    computer->SetInt(record_keys::kResolutionWidth, 1280);
    computer->SetInt(record_keys::kResolutionHeight, 800);
    MakeLayouts(computer);
    FakePlacedWindow window("", QRect(0, 0, 640, 500), 0);
    Connect();

    layouts_->SendMonitorLayout({&window});
    // The first frame is in but the record does not match the screen, so the window's 640x500 is
    // ignored.
    EXPECT_EQ(session_->GetMonitorLayout().at(0).Size, (Size{1280, 800})) << "the record's own size";
    // Sent after it on the same channel: had the layout gone out, the host had it first.
    session_->protocol()->LockScreen(true);
    ASSERT_TRUE(HostWaits("desktop_client.physical_screen_control", 1));
    platform::testing::JsonLineClient host(commandPort_);
    // Asks for the messages from the very first on, so a layout sent while connecting would be
    // found too.
    const std::optional<nlohmann::json> all = host.Run({{"cmd", "received"}, {"from", 0}});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->dump().find("set_display"), std::string::npos);
    // If the empty list were taken as a layout, the session would now hold 0 entries instead of 1.
    layouts_->SendMonitorLayout({});
    EXPECT_EQ(session_->GetMonitorLayout().size(), 1u) << "no window: nothing done";
}

TEST_F(MonitorLayoutsTest, VirtualMonitorsAreAtMostFourElseOnePerLocalScreen) {
    std::shared_ptr<ServerContact> computer = Computer({});
    computer->SetBool(record_keys::kUseVirtualMonitors, true);
    computer->SetInt(record_keys::kNumberOfVirtualMonitors, 7);
    MakeLayouts(computer);
    // Called before the connection on purpose: the displays wait in the protocol object and reach
    // the host once it is connected.
    layouts_->UpdateVirtualMonitorResolutions();
    Connect();
    platform::testing::JsonLineClient host(commandPort_);
    // The blank at the end of the prefix is part of the match, so the number must follow directly.
    std::optional<nlohmann::json> event = host.Run({{"cmd", "wait_event"}, {"prefix", "virtual_displays "}, {"timeout", 30}});
    ASSERT_TRUE(event && event->value("ok", false));
    EXPECT_NE(event->dump().find("virtual_displays 4"), std::string::npos) << event->dump();

    // Zero stands for no number of its own, so the count comes from the two faked screens.
    computer->SetInt(record_keys::kNumberOfVirtualMonitors, 0);
    layouts_->UpdateVirtualMonitorResolutions();
    // The request made before connecting is the first, so the new one is the second, at index 1.
    const std::optional<nlohmann::json> requests = HostWaits("desktop_client.virtual_display_control", 2);
    ASSERT_TRUE(requests && requests->value("ok", false));
    const nlohmann::json& second = (*requests)["messages"][1]["desktop_client"]["virtual_display_control"];
    ASSERT_EQ(second["create_displays"]["displays"].size(), 2u) << "one per local screen";
    // Looks at the second display, to show that the modes are not given to the first one alone.
    const nlohmann::json& firstMode = second["create_displays"]["displays"][1]["modes"][0]["size"];
    const DisplayResolution firstChoice = layouts_->GetResolutionChoices().at(0);
    EXPECT_EQ(firstMode.value("width", 0), firstChoice.width);
    EXPECT_EQ(firstMode.value("height", 0), firstChoice.height);
}

TEST_F(MonitorLayoutsTest, LeavingOneWindowSavesItsPlacementUnderItsModeAndRestoresIt) {
    MakeLayouts(Offline());
    FakePlacedWindow single("", QRect(1100, 40, 900, 700), 1);
    // Saving with firstFrame_ still false must leave the preferences untouched.
    layouts_->SaveMonitorConfig(kAllMonitors, {&single});
    EXPECT_EQ(Stored().connections_size(), 0) << "nothing before the first picture";

    firstFrame_ = true;
    layouts_->SaveMonitorConfig(kAllMonitors, {&single});
    const client::ConnectionMonitorConfig* all = StoredMode(kAllMonitors);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->selected_monitor_id(), "all");
    ASSERT_EQ(all->monitors_size(), 1);
    EXPECT_EQ(all->monitors(0).local_screen(), "1");
    EXPECT_EQ(all->monitors(0).frame().x(), 1100);
    // This call replaces stored_, so `all` must not be used from here on.
    EXPECT_EQ(StoredMode(kPerMonitor), nullptr);

    // Back from window per monitor: the window goes where it was.
    FakePlacedWindow back("", QRect(0, 0, 640, 480), 0);
    // The new window shares nothing with the saved one but the empty id, which is enough to find
    // the entry.
    layouts_->ApplyMonitorConfig(layouts_->StoredOrDefaultConfig(kAllMonitors), {&back});
    // A single move to the stored area: the window starts on screen 0, and 1100,40 takes it to the
    // right screen.
    EXPECT_EQ(back.placements, std::vector<std::string>{"move 1100,40 900x700"});
}

TEST_F(MonitorLayoutsTest, ClosingOneWindowChangesOnlyItsMonitorsEntry) {
    MakeLayouts(Offline());
    firstFrame_ = true;
    FakePlacedWindow a("display-1", QRect(10, 30, 900, 700), 0);
    FakePlacedWindow b("display-2", QRect(1100, 40, 1000, 800), 1);
    layouts_->SaveMonitorConfig(kPerMonitor, {&a, &b});
    // Kept as bytes, to show later that the second save changed something.
    const std::string written = Stored().SerializeAsString();

    b.area = QRect(1200, 100, 640, 480);
    // Only b is given, so the entry of a has to survive from the first save.
    layouts_->SaveMonitorConfig(kPerMonitor, {&b});
    const client::ConnectionMonitorConfig* perMonitor = StoredMode(kPerMonitor);
    ASSERT_NE(perMonitor, nullptr);
    ASSERT_EQ(perMonitor->monitors_size(), 2);
    EXPECT_EQ(perMonitor->monitors(0).SerializeAsString(), layouts_->MakeRemoteMonitorConfig(a).SerializeAsString());
    EXPECT_EQ(perMonitor->monitors(1).frame().x(), 1200);
    EXPECT_NE(Stored().SerializeAsString(), written);

    // What is read back is what was written.
    client::ConnectionMonitorConfigs expected;
    // Built from an empty set with both windows as they are now. Equal bytes mean that nothing of
    // b's old place is left and that the order of the entries has not changed.
    ClientMonitorConfig::SetConnection(expected, kPerMonitor, "all",
                                       {layouts_->MakeRemoteMonitorConfig(a), layouts_->MakeRemoteMonitorConfig(b)});
    EXPECT_EQ(Stored().SerializeAsString(), expected.SerializeAsString());
}

TEST_F(MonitorLayoutsTest, StoredWindowSizesAreOfferedToVirtualMonitors) {
    MakeLayouts(Offline());
    firstFrame_ = true;
    // 1500x1000 is the size of neither faked screen, so its presence among the choices can only
    // come from the stored layout.
    FakePlacedWindow window("display-1", QRect(10, 30, 1500, 1000), 0);
    layouts_->SaveMonitorConfig(kPerMonitor, {&window});
    const std::vector<DisplayResolution> choices = layouts_->GetResolutionChoices();
    ASSERT_FALSE(choices.empty());
    // The stored size is the whole client area; the menu bar is not taken off as it is for a
    // layout request.
    EXPECT_EQ(choices[0], (DisplayResolution{1500, 1000, 60})) << "a size of no common monitor, first";
}

TEST_F(MonitorLayoutsTest, StoredPlacementsOfScreensThatAreGoneFallBack) {
    MakeLayouts(Offline());
    firstFrame_ = true;
    FakePlacedWindow a("display-1", QRect(10, 30, 900, 700), 0);
    FakePlacedWindow b("display-2", QRect(1100, 40, 1000, 800), 1);
    FakePlacedWindow c("display-3", QRect(20, 40, 300, 200), 0);
    // c is left out, to cover a window without an entry in a layout that is stored.
    layouts_->SaveMonitorConfig(kPerMonitor, {&a, &b});

    // The right screen is unplugged.
    screens_.pop_back();
    a.placements.clear();
    // Acts out the desktop moving the window to the screen that remains; the fallback then uses
    // this number.
    b.screen = 0;
    layouts_->ApplyMonitorConfig(layouts_->StoredOrDefaultConfig(kPerMonitor), {&a, &b, &c});
    // Its screen is still there, so it gets its exact place back.
    EXPECT_EQ(a.placements, std::vector<std::string>{"move 10,30 900x700"});
    // The stored area began at x 1100, beyond the remaining screen's 1024, so the window is fitted
    // to the 800x600 of display-2 instead.
    EXPECT_EQ(b.placements, std::vector<std::string>{"fit 800x600 on 0"}) << "its screen number and area are gone";
    EXPECT_EQ(c.placements, std::vector<std::string>{"fit 320x240 on 0"}) << "nothing stored for it";
}

// Applies entries directly, without a first frame: only saving depends on that, not placing.
TEST_F(MonitorLayoutsTest, AFullScreenWindowStoredWindowedLeavesFullScreenOnceAndIsPlaced) {
    MakeLayouts(Offline());
    FakePlacedWindow window("", QRect(0, 0, 1024, 768), 0);
    window.fullscreen = true;
    State stored;
    // The entry names a screen but has no frame, so after leaving full screen the window is fitted
    // there rather than moved to an area.
    stored.set_local_screen("1");
    stored.set_window_state(State::WINDOWED);
    layouts_->ApplyRemoteMonitorConfig(window, stored);
    EXPECT_EQ(window.placements, (std::vector<std::string>{"leave full screen", "fit 320x240 on 1"}));
    // The callback must come once, although the placement is worked out a second time after
    // leaving.
    EXPECT_EQ(fullScreenLeft_, 1);

    stored.set_window_state(State::FULL_SCREEN);
    window.placements.clear();
    window.fullscreen = false;
    layouts_->ApplyRemoteMonitorConfig(window, stored);
    // The target is screen 1 whole, starting at x 1024 where the left screen ends.
    EXPECT_EQ(window.placements, std::vector<std::string>{"move 1024,0 1280x1024 full"});
}

TEST_F(MonitorLayoutsTest, WithoutAStoredLayoutTheDefaultsFollowTheRecord) {
    std::shared_ptr<ServerContact> computer = Offline();
    computer->SetInt(record_keys::kServerStartInWindowType, start_window::kFullScreen);
    computer->SetString(record_keys::kSelectedDisplayId, "display-2");
    MakeLayouts(computer);
    MonitorInfo first;
    first.ID = "display-1";
    MonitorInfo second;
    second.ID = "display-2";
    // Publishes the two monitors as a host would; without them the per-monitor default would have
    // no entries.
    session_->GetSessionControl()->ApplyDisplays({first, second}, "");

    const client::ConnectionMonitorConfig all = layouts_->StoredOrDefaultConfig(kAllMonitors);
    // Taken from the record, not from the session's present selection.
    EXPECT_EQ(all.selected_monitor_id(), "display-2");
    EXPECT_EQ(all.monitors(0).window_state(), State::FULL_SCREEN);
    const client::ConnectionMonitorConfig perMonitor = layouts_->StoredOrDefaultConfig(kPerMonitor);
    ASSERT_EQ(perMonitor.monitors_size(), 2);
    EXPECT_EQ(perMonitor.monitors(1).monitor_id(), "display-2");
    // Two monitors fit on two screens, so the second one goes to the second screen, number 1.
    EXPECT_EQ(perMonitor.monitors(1).local_screen(), "1");
}

}  // namespace
}  // namespace vopa
