// The controller's menu choices, head-up messages and mouse input with its
// windows faked, against the test host, the time on the manual clock.

#include "session/controller/rd_controller.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "session/controller/testing/controller_test.h"

namespace vopa {
namespace {

using nlohmann::json;
using MouseState = SessionWindow::MouseState;

// Tests emit a fake window's signals by hand, let the queued work run on the manual clock, then
// look at the fakes, the record or what the host received. A window's active and fullscreen fields
// stand for the focus and state a real window would report.
class RDControllerMenusTest : public vopa::testing::ControllerTest {
protected:
    // The message that APressBeforeTheFirstPictureGoesNowhere counts is logged at debug level, so
    // the mouse log has to let that level through.
    RDControllerMenusTest() { logger_->SetLevelRules({Logger::LevelRule("rdc.evt.mouse", "debug")}); }

    // The mouse input the host received, once there are `count` messages.
    std::vector<json> HostMouse(int count) {
        std::vector<json> mouse;
        for (const json& message : HostReceived("desktop_client.input.mouse", count))
            mouse.push_back(message["desktop_client"]["input"]["mouse"]);
        return mouse;
    }
    // Changes all profiles, so a test need not know which one the session uses. The controller
    // asks for the mode when it needs it, so a change after connecting still counts.
    void SendShortcutsFromEveryProfile(client::InputProfileSendShortcuts mode) {
        for (client::InputProfile& profile : *profiles_.profiles().mutable_profiles())
            profile.mutable_key_shortcuts()->set_send_system_shortcuts(mode);
    }
};

TEST_F(RDControllerMenusTest, AChosenBandwidthGoesToTheHostOnceAndIntoTheRecord) {
    Connect({"320x240+0+0:1"}, false);
    // The bandwidth message goes to the active window only, so without this none would appear.
    windows_[0]->active = true;

    windows_[0]->BandwidthSelected(10000000);
    // BandwidthSelected is connected asynchronously: nothing is stored, sent or shown until the
    // queue runs.
    gui_.RunPending();
    EXPECT_EQ(GetContact()->GetInt(contact_keys::kMaxTargetBitrateBPS), 10000000);
    EXPECT_EQ(windows_[0]->hud, std::vector<std::string>{"Maximum Bandwidth: 10 mbps"});
    const std::vector<json> controls = HostReceived("connection_control", 1);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]["connection_control"]["max_target_bitrate_bps"], 10000000);
    windows_[0]->BandwidthSelected(5000000);
    gui_.RunPending();
    // Had the first choice gone out twice, the second entry would still be 10000000 or there would
    // be a third, and one of the checks below would fail.
    const std::vector<json> both = HostReceived("connection_control", 2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1]["connection_control"]["max_target_bitrate_bps"], 5000000) << "each choice sent once";
}

TEST_F(RDControllerMenusTest, AStoredBandwidthIsShownTwoSecondsAfterTheFirstPicture) {
    std::shared_ptr<ServerContact> computer = Computer();
    // Stored before the session starts, because the controller reads the limit at the first
    // picture.
    computer->SetInt(contact_keys::kMaxTargetBitrateBPS, 20000000);
    MakeController(computer);
    windows_[0]->active = true;
    session_->StartSession();
    ASSERT_TRUE(Streams());
    // 1.9 s stays short of the 2 s delay, and the further 0.2 s makes 2.1 s and passes it.
    gui_.RunFor(clock_, TimeVal(1, 900000));
    EXPECT_TRUE(windows_[0]->hud.empty());
    gui_.RunFor(clock_, TimeVal(0, 200000));
    EXPECT_EQ(windows_[0]->hud, std::vector<std::string>{"Maximum Bandwidth: 20 mbps"});
}

TEST_F(RDControllerMenusTest, WindowsShortcutsOfOneWindowAreCheckedInEvery) {
    Connect({"160x240+0+0:1", "160x240+160+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"}));

    // This signal is handled on the spot, so the checks need no run of the queue.
    windows_[1]->WindowsShortcutsToggled(true);
    EXPECT_TRUE(controller_->sendsWindowsShortcuts());
    EXPECT_TRUE(windows_[0]->shortcutsChecked);
    EXPECT_TRUE(windows_[1]->shortcutsChecked);
    EXPECT_EQ(windows_[1]->hud, std::vector<std::string>{"Windows Shortcuts Enabled"});
    // The check mark is shared between the windows but the message is not.
    EXPECT_TRUE(windows_[0]->hud.empty());
    windows_[0]->WindowsShortcutsToggled(false);
    EXPECT_FALSE(windows_[1]->shortcutsChecked);
    EXPECT_EQ(windows_[0]->hud, std::vector<std::string>{"Windows Shortcuts Disabled"});
}

TEST_F(RDControllerMenusTest, TheProfileSendsShortcutsFromTheFirstPictureOrInFullScreen) {
    // Has to be set before connecting, since this mode is looked at when the first picture
    // arrives.
    SendShortcutsFromEveryProfile(client::SEND_SHORTCUTS_ON_CONNECT);
    Connect({"320x240+0+0:1"}, false);
    EXPECT_TRUE(controller_->sendsWindowsShortcuts());
    EXPECT_TRUE(windows_[0]->shortcutsChecked);
    EXPECT_TRUE(windows_[0]->hud.empty()) << "no message for it";

    SendShortcutsFromEveryProfile(client::SEND_SHORTCUTS_IN_FULLSCREEN);
    // The flag is still on from the connect, so this report has something to switch off.
    windows_[0]->FullscreenChanged(false);
    EXPECT_FALSE(windows_[0]->shortcutsChecked);
    windows_[0]->FullscreenChanged(true);
    EXPECT_TRUE(windows_[0]->shortcutsChecked);

    // In this mode OnFullscreenChanged returns before it touches the flag, so leaving full screen
    // keeps the true set one step earlier.
    SendShortcutsFromEveryProfile(client::SEND_SHORTCUTS_NEVER);
    windows_[0]->FullscreenChanged(false);
    EXPECT_TRUE(windows_[0]->shortcutsChecked) << "full screen leaves the flag alone";
}

TEST_F(RDControllerMenusTest, AFullScreenWindowShowsItsDisplayAfterALongAbsenceOnly) {
    Connect({"160x240+0+0:1", "160x240+160+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"}));
    vopa::testing::FakeSessionWindow& first = *windows_[0];
    vopa::testing::FakeSessionWindow& second = *windows_[1];
    // Outside full screen the controller would hide the text instead of showing it, and the empty
    // checks below would prove nothing.
    first.fullscreen = second.fullscreen = true;

    // From the first window to the second within 0.5 s: nothing.
    first.WindowDeactivated();
    gui_.RunFor(clock_, TimeVal(0, 200000));
    second.active = true;
    second.WindowActivated();
    // The delayed task runs at most 0.3 s after the first window was left, which is under the 0.5
    // s limit.
    gui_.RunFor(clock_, TimeVal(0, 200000));
    EXPECT_TRUE(second.hud.empty());

    // Back to the first one 2 s after leaving it.
    second.active = false;
    second.WindowDeactivated();
    gui_.RunFor(clock_, TimeVal(2, 0));
    first.active = true;
    first.WindowActivated();
    // 90 ms is less than the 100 ms delay; the 20 ms that follow bring it to 110 ms.
    gui_.RunFor(clock_, TimeVal(0, 90000));
    EXPECT_TRUE(first.hud.empty()) << "not before 100 ms";
    gui_.RunFor(clock_, TimeVal(0, 20000));
    EXPECT_EQ(first.hud, std::vector<std::string>{"Lab - Display 1"});
}

TEST_F(RDControllerMenusTest, TheActiveFullScreenWindowNamesItsDisplayWhenTheListChanges) {
    Connect({"160x240+0+0:1", "160x240+160+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"}));
    windows_[1]->active = true;
    windows_[1]->fullscreen = true;

    // The same two monitors are published again: the message follows the arrival of a list and
    // does not need a difference in it.
    ASSERT_TRUE(Publish({"160x240+0+0:1", "160x240+160+0"}));
    EXPECT_EQ(windows_[1]->hud, std::vector<std::string>{"Lab - Display 2"});
    EXPECT_TRUE(windows_[0]->hud.empty());
    windows_[1]->fullscreen = false;
    ASSERT_TRUE(Publish({"160x240+0+0:1", "160x240+160+0"}));
    EXPECT_EQ(windows_[1]->hud.size(), 1u) << "not in a window";
}

TEST_F(RDControllerMenusTest, ActivationHandsTheLocalKeyboardToTheHost) {
    Connect({"320x240+0+0:1"}, false);
    // Group modifier bit 1, which is Shift, and Caps Lock on.
    localKeyboard_ = {1, true};

    windows_[0]->active = true;
    windows_[0]->WindowActivated();
    gui_.RunPending();
    const std::vector<json> locks = HostReceived("desktop_client.input.key_lock_states", 1);
    ASSERT_EQ(locks.size(), 1u) << "Caps Lock's state";
    EXPECT_EQ(locks[0]["desktop_client"]["input"]["key_lock_states"], json({{"caps_lock", true}}));
    EXPECT_TRUE(control_->keyMapper->LocalState().groupModifiers() & 1) << "Shift held";
    EXPECT_TRUE(control_->keyMapper->focused());

    // Cleared before the signal, because OnWindowDeactivated keeps the focus as long as it finds
    // an active window.
    windows_[0]->active = false;
    windows_[0]->WindowDeactivated();
    gui_.RunPending();
    EXPECT_FALSE(control_->keyMapper->focused()) << "no window of the session is active";
}

// The session is never started here, so no first picture can have arrived when the press comes.
TEST_F(RDControllerMenusTest, APressBeforeTheFirstPictureGoesNowhere) {
    MakeController(Computer());
    windows_[0]->MouseEvent(QPointF(10, 10), Qt::LeftButton, MouseState::kPressed, RDDirectionalInfo());
    EXPECT_EQ(CountLogged("Bitmap buffer not ready. Can't process mouse buttons."), 1u);
}

TEST_F(RDControllerMenusTest, ADragReleasedOverAnotherWindowIsMappedThroughThatWindow) {
    Connect({"160x240+0+0:1", "160x240+160+0"}, true);
    ASSERT_TRUE(WaitForWindows({"display-1", "display-2"}));
    vopa::testing::FakeSessionWindow& a = *windows_[0];
    vopa::testing::FakeSessionWindow& b = *windows_[1];
    // A covers x from 0 to 319 at scale 2 and B covers x from 400 to 559, with a gap between them,
    // so no point belongs to both.
    a.frame = QRect(0, 0, 320, 480);
    a.scale = 2;
    b.frame = QRect(400, 0, 160, 240);

    // Inside A at scale 2, the global point (100, 60) becomes (50, 30) on the remote picture.
    a.MouseEvent(QPointF(100, 60), Qt::LeftButton, MouseState::kPressed, RDDirectionalInfo());
    // Sent by A but outside its frame. The point rounds to (450, 30), which is 50 into B, and B's
    // display starts at x = 160 in the remote picture, so 50 + 160 = 210.
    a.MouseEvent(QPointF(450.4, 30), Qt::LeftButton, MouseState::kReleased, RDDirectionalInfo());
    const std::vector<json> mouse = HostMouse(2);
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0]["position"], json({{"x", 50}, {"y", 30}})) << "through A at scale 2";
    EXPECT_EQ(mouse[0]["button"], "BUTTON_LEFT");
    EXPECT_EQ(mouse[0]["pressed"], true);
    EXPECT_EQ(mouse[1]["position"], json({{"x", 210}, {"y", 30}})) << "through B, at the rounded point";
    // Read with a default, so a message that leaves out "pressed" counts as a release.
    EXPECT_FALSE(mouse[1].value("pressed", false));
}

}  // namespace
}  // namespace vopa
