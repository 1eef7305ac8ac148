/*
 * Drives the display window's menus through a window that is bound to a recording session. The
 * tests put monitors, capability bits, profile entries and a picture into that session, trigger
 * actions found by object name or by text, and then look at signals, contact values and recorded
 * calls. State changes reach the window through queued notices, so the event loop has to run
 * before the menus follow them. A rebuild makes the entries of the displays, frame rate,
 * bandwidth, codec and colour menus anew, so an action has to be looked up again after one.
 */
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/contact_keys.h"
#include "protocol/corran/menu_item.h"
#include "ui/display/head_up_menu.h"
#include "ui/display/rd_window_qt.h"
#include "session/keys/testing/key_mapper_recorder.h"
#include "ui/display/testing/bound_window.h"

namespace vopa {
namespace {

// Opaque grey; no test here looks at the colour, a frame only has to arrive.
const testing::PlaneSamples kGrey{{128, 128, 128, 255}};

// Fills in the two things the menu tests get back: the size as part of an entry's text, the id as
// what the entry reports.
MonitorInfo Monitor(std::string id, int width, int height) {
    MonitorInfo monitor;
    monitor.ID = std::move(id);
    monitor.Size = {width, height};
    return monitor;
}

class RDWindowMenusTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    // The base classes are complete by now, so whatever the window queued while it was being bound
    // runs here and not in the middle of a test.
    RDWindowMenusTest() { QCoreApplication::processEvents(); }

    // Searches the whole tree below the window by Qt object name and gives null when nothing has
    // that name.
    QMenu* Menu(const char* name) const { return window->findChild<QMenu*>(name); }
    QAction* Action(const char* name) const { return window->findChild<QAction*>(name); }

    // The action of `menu` (or of a submenu below it) with `text`.
    QAction* Entry(QMenu* menu, const QString& text) const {
        // Goes depth first in menu order and tests an entry's own text before entering its
        // submenu, so the first match wins when a text occurs twice.
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
            if (action->menu()) {
                if (QAction* inner = Entry(action->menu(), text)) return inner;
            }
        }
        return nullptr;
    }

    // Appends to the profile and tells nobody: the shortcuts follow only when the menus are
    // rebuilt, so the tests call UpdateMenus() afterwards.
    void EnableShortcut(client::InputProfileShortcutAction action, bool enabled) {
        client::InputProfileKeyShortcut* entry = session->profile.mutable_key_shortcuts()->add_shortcuts();
        entry->set_action(action);
        entry->set_enabled(enabled);
    }

    void SetMonitors(std::vector<MonitorInfo> monitors) {
        session->control->monitors.Set({std::move(monitors), {}});
        // The window listens to the monitors asynchronously, so its menus still show the old list
        // until the loop has run.
        QCoreApplication::processEvents();
    }

    // Replaces the whole server info, so nothing of an earlier call stays: SetCapabilities(0)
    // takes back both the bits and the display maximum. The maximum travels in hostOptionValue,
    // where CurrentDisplayChoices() reads it.
    void SetCapabilities(uint32_t bits, uint32_t maxVirtualDisplays = 0) {
        _RDRemoteServerInfo info;
        info.capabilityBits = bits;
        info.hostOptionValue = maxVirtualDisplays;
        session->control->remoteServerInfo.Set(info);
        QCoreApplication::processEvents();
    }
};

TEST_F(RDWindowMenusTest, CommandsThatActOnThePictureWaitForIt) {
    window->UpdateMenus();
    for (const char* name : {"actionFullscreen", "actionSend_Ctrl_Alt_Del", "actionWindows_Shortcuts",
                             "actionSendPasswordViaKeyboard", "actionHome", "actionF16"}) {
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    }
    for (const char* name : {"menuView", "menuRemote", "menuDisplays", "menuSend_Key"}) {
        EXPECT_FALSE(Menu(name)->isEnabled()) << name;
    }
    // The user has to be able to leave before a picture has come, so these two do not depend on
    // it.
    EXPECT_TRUE(Menu("menuFile")->isEnabled());
    EXPECT_TRUE(Action("actionDisconnect")->isEnabled());

    DeliverFrame({64, 48}, kGrey);
    for (const char* name : {"actionFullscreen", "actionSend_Ctrl_Alt_Del", "actionHome", "actionF16"}) {
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(Menu("menuRemote")->isEnabled());
    EXPECT_TRUE(Action("actionDisconnect")->isEnabled());
}

TEST_F(RDWindowMenusTest, OneMonitorWithoutResolutionMatchingHidesTheDisplayChoice) {
    SetMonitors({Monitor("m1", 1920, 1080)});
    DeliverFrame({64, 48}, kGrey);
    EXPECT_FALSE(Menu("menuDisplays")->isEnabled());
    EXPECT_TRUE(Menu("menuDisplays")->actions().isEmpty());
    // isVisibleTo() asks whether the button would show if the head-up menu did. That menu starts
    // hidden, so isVisible() would be false in either case and prove nothing.
    EXPECT_FALSE(window->headUpMenu()->switchDisplayButton()->isVisibleTo(window->headUpMenu()));

    // There is still one monitor; this bit alone is enough to bring the menu and the head-up
    // button back.
    SetCapabilities(0x20);
    EXPECT_TRUE(Menu("menuDisplays")->isEnabled());
    EXPECT_TRUE(window->headUpMenu()->switchDisplayButton()->isVisibleTo(window->headUpMenu()));
    QAction* cycle = Entry(Menu("menuDisplays"), "Cycle Displays");
    ASSERT_NE(cycle, nullptr);
    // The entry is present, but with a single monitor there is no other display to go to.
    EXPECT_FALSE(cycle->isEnabled());
    EXPECT_TRUE(Entry(Menu("menuDisplays"), "Match Display Resolution")->isCheckable());
}

TEST_F(RDWindowMenusTest, ADisplayEntrySelectsItsMonitor) {
    SetMonitors({Monitor("m1", 1920, 1080), Monitor("m2", 2560, 1440)});
    DeliverFrame({64, 48}, kGrey);
    std::vector<std::string> selected;
    window->DisplaySelected.connect([&](std::string id) { selected.push_back(id); });
    // The text holds the place in the list and the size: the second monitor, 2560 by 1440, so the
    // signal carries "m2".
    Entry(Menu("menuDisplays"), "Display 2 (2560 x 1440)")->trigger();
    // Takes the same route as a single display, with the fixed id "all" in place of a monitor's.
    Entry(Menu("menuDisplays"), "All Displays")->trigger();
    EXPECT_EQ(selected, (std::vector<std::string>{"m2", "all"}));
}

TEST_F(RDWindowMenusTest, RebuildsDoNotPileUpSubmenus) {
    SetMonitors({Monitor("m1", 1920, 1080), Monitor("m2", 2560, 1440)});
    DeliverFrame({64, 48}, kGrey);
    QCoreApplication::processEvents();
    const int children = Menu("menuDisplays")->findChildren<QMenu*>().size();
    for (int i = 0; i < 10; ++i) window->UpdateMenus();
    // ClearMenu() gives up old submenus with deleteLater(). No event loop is running in the test,
    // so these deletions have to be asked for by their event type, or ten rebuilds would leave
    // their submenus in the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Menu("menuDisplays")->findChildren<QMenu*>().size(), children);
}

TEST_F(RDWindowMenusTest, AProfileWithoutFullscreenClearsItsShortcutAndEnablingItRestoresIt) {
    session->profile.clear_key_shortcuts();
    // Another entry is enabled, so fullscreen loses its keys for lack of its own entry and not
    // because the list is empty.
    EnableShortcut(client::SHORTCUT_TOGGLE_WINDOWS_SHORTCUTS, true);
    DeliverFrame({64, 48}, kGrey);
    window->UpdateMenus();
    EXPECT_TRUE(Action("actionFullscreen")->shortcut().isEmpty());

    std::vector<bool> changes;
    window->FullscreenChanged.connect([&](bool on) { changes.push_back(on); });
    window->show();
    // Losing the keys does not disable the action: chosen from the menu it still switches to
    // fullscreen.
    Action("actionFullscreen")->trigger();
    EXPECT_EQ(changes, std::vector<bool>{true});

    // An open window follows a changed profile at its next rebuild.
    EnableShortcut(client::SHORTCUT_TOGGLE_FULLSCREEN, true);
    window->UpdateMenus();
    // The sequence comes back from the property in which the window's constructor saved it, before
    // a profile could clear it.
    EXPECT_EQ(Action("actionFullscreen")->shortcut(), QKeySequence("Ctrl+Alt+F11"));
    EXPECT_EQ(Action("actionWindows_Shortcuts")->shortcut(), QKeySequence("Ctrl+Alt+Left"));
}

TEST_F(RDWindowMenusTest, CycleDisplaysFollowsItsProfileEntry) {
    session->profile.clear_key_shortcuts();
    SetMonitors({Monitor("m1", 1920, 1080), Monitor("m2", 2560, 1440)});
    DeliverFrame({64, 48}, kGrey);
    EXPECT_TRUE(Entry(Menu("menuDisplays"), "Cycle Displays")->shortcut().isEmpty());

    EnableShortcut(client::SHORTCUT_CYCLE_REMOTE_DISPLAYS, true);
    window->UpdateMenus();
    // UpdateMenus() has replaced the entry looked up before, so the new one is fetched here.
    QAction* cycle = Entry(Menu("menuDisplays"), "Cycle Displays");
    EXPECT_EQ(cycle->shortcut(), QKeySequence("Ctrl+Shift+Right"));
    int requests = 0;
    window->CycleDisplaysRequested.connect([&] { ++requests; });
    cycle->trigger();
    EXPECT_EQ(requests, 1);
}

TEST_F(RDWindowMenusTest, TwoVirtualDisplaysTurnOnAWindowPerMonitorWithOneSignal) {
    SetCapabilities(0x420, 8);
    DeliverFrame({64, 48}, kGrey);
    std::vector<bool> flags;
    session->control->windowPerMonitor.changed.connect([&](bool on) { flags.push_back(on); });
    QAction* two = Entry(Menu("menuDisplays"), "2");
    ASSERT_NE(two, nullptr);
    // The offer is not simply every number up to the host's maximum: with a maximum of 8 there is
    // an entry for 4 and none for 5.
    EXPECT_NE(Entry(Menu("menuDisplays"), "4"), nullptr);
    EXPECT_EQ(Entry(Menu("menuDisplays"), "5"), nullptr);
    two->trigger();
    EXPECT_TRUE(session->contact->GetBool(contact_keys::kUseVirtualMonitors));
    EXPECT_EQ(session->contact->GetInt(contact_keys::kNumberOfVirtualMonitors), 2);
    // The same choice once more: windowPerMonitor is already true, so no second change is
    // signalled and the list stays at one value.
    window->SetVirtualDisplays(2);
    EXPECT_EQ(flags, std::vector<bool>{true});
}

TEST_F(RDWindowMenusTest, FrameRatesApplyToCorranComputersOnly) {
    DeliverFrame({64, 48}, kGrey);
    EXPECT_TRUE(Entry(Menu("menuFramerate"), "60 fps")->isChecked());
    // The window sets a rate only for protocol type 2. With 1 the choice ends before the session
    // or the contact is touched.
    session->contact->SetInt(contact_keys::kProtocolTypeCode, 1);
    Entry(Menu("menuFramerate"), "30 fps")->trigger();
    EXPECT_TRUE(session->frameRates.empty());

    session->contact->SetInt(contact_keys::kProtocolTypeCode, 2);
    Entry(Menu("menuFramerate"), "29.97 fps")->trigger();
    EXPECT_EQ(session->frameRates, std::vector<double>{29.97});
    EXPECT_EQ(session->contact->GetDouble(contact_keys::kMaxFrameRate), 29.97);
    // The contact's notice of the new rate is queued; running it rebuilds the menu with the check
    // at 29.97.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Entry(Menu("menuFramerate"), "29.97 fps")->isChecked());
}

TEST_F(RDWindowMenusTest, ABandwidthChoiceIsHandedToTheController) {
    DeliverFrame({64, 48}, kGrey);
    std::vector<int> chosen;
    window->BandwidthSelected.connect([&](int bits) { chosen.push_back(bits); });
    // The value is in bits per second: 60 mbps arrives as 60 * 1,000,000 = 60000000, and Auto as
    // 0.
    Entry(Menu("menuMaxBandwidth"), "60 mbps")->trigger();
    Entry(Menu("menuMaxBandwidth"), "Auto")->trigger();
    EXPECT_EQ(chosen, (std::vector<int>{60000000, 0}));
}

TEST_F(RDWindowMenusTest, SendCtrlAltDelPressesTheThreeKeysInOrder) {
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    DeliverFrame({64, 48}, kGrey);
    Action("actionSend_Ctrl_Alt_Del")->trigger();
    std::vector<int32_t> downs;
    // Only the presses are compared; where the releases fall between them is left open.
    for (const auto& event : recorder.TakeKeys()) {
        if (event.down) downs.push_back(event.rdk);
    }
    // Left Control, left Alt and Delete as X11 keysyms on top of 0x2000000, for example 0x2000000
    // + 0xFFE3.
    EXPECT_EQ(downs, (std::vector<int32_t>{0x200FFE3, 0x200FFE9, 0x200FFFF}));
}

struct KeyActionCase {
    // The action's object name, which also serves as the test's name suffix, so it may hold only
    // letters, digits and underscores.
    const char* action;
    int32_t code;
};

class RDWindowKeyActionTest : public RDWindowMenusTest, public ::testing::WithParamInterface<KeyActionCase> {};

TEST_P(RDWindowKeyActionTest, SendsAPressAndAReleaseOfItsKey) {
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    DeliverFrame({64, 48}, kGrey);
    Action(GetParam().action)->trigger();
    std::vector<std::pair<int32_t, bool>> sent;
    for (const auto& event : recorder.TakeKeys()) sent.emplace_back(event.rdk, event.down);
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, bool>>{{GetParam().code, true}, {GetParam().code, false}}));
}

// The codes are 0x2000000 plus the key's X11 keysym. F10 to F16 run without a gap from 0xFFC7 to
// 0xFFCD, which the window relies on when it counts up from F10.
INSTANTIATE_TEST_SUITE_P(
    Table, RDWindowKeyActionTest,
    ::testing::Values(KeyActionCase{"actionHome", 0x200FF50}, KeyActionCase{"actionEnd", 0x200FF57},
                      KeyActionCase{"actionForward_Delete", 0x200FFFF}, KeyActionCase{"actionNum_Lock", 0x200FF7F},
                      KeyActionCase{"actionScroll_Lock", 0x200FF14}, KeyActionCase{"actionPrint_Scrn", 0x200FF61},
                      KeyActionCase{"actionPause", 0x200FF13}, KeyActionCase{"actionBreak", 0x200FF6B},
                      KeyActionCase{"actionInsert", 0x200FF63}, KeyActionCase{"actionF10", 0x200FFC7},
                      KeyActionCase{"actionF11", 0x200FFC8}, KeyActionCase{"actionF12", 0x200FFC9},
                      KeyActionCase{"actionF13", 0x200FFCA}, KeyActionCase{"actionF14", 0x200FFCB},
                      KeyActionCase{"actionF15", 0x200FFCC}, KeyActionCase{"actionF16", 0x200FFCD}),
    [](const auto& info) { return std::string(info.param.action); });

TEST_F(RDWindowMenusTest, PrivacyModeFlipsTheLockedScreenAndIsOfferedByTheCapability) {
    SetCapabilities(0x4);
    DeliverFrame({64, 48}, kGrey);
    EXPECT_TRUE(Action("actionPrivacy_Mode")->isEnabled());
    // Read first, so the test does not depend on what the contact starts with.
    const bool before = session->contact->GetBool(contact_keys::kLockRemoteScreen);
    Action("actionPrivacy_Mode")->trigger();
    EXPECT_EQ(session->contact->GetBool(contact_keys::kLockRemoteScreen), !before);
    // The slot changes only the contact; the check mark follows with the rebuild that the queued
    // notice causes.
    QCoreApplication::processEvents();
    EXPECT_EQ(Action("actionPrivacy_Mode")->isChecked(), !before);
    Action("actionPrivacy_Mode")->trigger();
    EXPECT_EQ(session->contact->GetBool(contact_keys::kLockRemoteScreen), before);

    SetCapabilities(0);
    EXPECT_FALSE(Action("actionPrivacy_Mode")->isEnabled());
}

TEST_F(RDWindowMenusTest, StylusFlipsItsRecordValueAndItsCheck) {
    DeliverFrame({64, 48}, kGrey);
    const bool before = session->contact->GetBool(contact_keys::kUseStylusRemoting);
    Action("actionStylus")->trigger();
    EXPECT_EQ(session->contact->GetBool(contact_keys::kUseStylusRemoting), !before);
    // Needs no run of the event loop, unlike privacy mode, because the stylus slot rebuilds the
    // menus itself.
    EXPECT_EQ(Action("actionStylus")->isChecked(), !before);
}

TEST_F(RDWindowMenusTest, CodecAndColorComeFromTheSessionMenuAndReportTheChosenItem) {
    ui::MenuItem& codec = session->menu.AddChild();
    codec.tag = 10003;
    codec.title = "Codec";
    ui::MenuItem& vp8 = codec.AddChild();
    vp8.title = "VP8";
    vp8.checkState = ui::MenuItem::kOn;
    ui::MenuItem& h264 = codec.AddChild();
    h264.title = "H.264";
    h264.enabled = false;
    ui::MenuItem& color = session->menu.AddChild();
    color.tag = 10001;
    ui::MenuItem& quality = color.AddChild();
    quality.title = "Quality";
    quality.description = "Colour quality";
    // Having a child of its own turns "Quality" from an entry into a submenu, so "High" lies one
    // level deeper.
    quality.AddChild().title = "High";
    DeliverFrame({64, 48}, kGrey);

    QAction* vp8Action = Entry(Menu("menuCodec"), "VP8");
    ASSERT_NE(vp8Action, nullptr);
    EXPECT_TRUE(vp8Action->isChecked());
    EXPECT_FALSE(Entry(Menu("menuCodec"), "H.264")->isEnabled());
    ASSERT_NE(Entry(Menu("menuColor"), "High"), nullptr);
    EXPECT_EQ(Entry(Menu("menuColor"), "Quality")->menu()->toolTip(), "Colour quality");

    std::vector<const ui::MenuItem*> chosen;
    window->SessionMenuItemTriggered.connect([&](const ui::MenuItem* item) { chosen.push_back(item); });
    vp8Action->trigger();
    // Items are told apart by address, so the signal has to carry the very object in the model and
    // not an equal copy.
    EXPECT_EQ(chosen, std::vector<const ui::MenuItem*>{&vp8});

    // An item the model no longer holds is not reported.
    QAction* high = Entry(Menu("menuColor"), "High");
    // The window is not told, so its menu still has the old action. The root no longer contains
    // the item when it is triggered, and the count stays at 1.
    session->menu.ClearChildren();
    high->trigger();
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(RDWindowMenusTest, AnAudioChoiceSetsTheDeviceThenTheCodec) {
    // Has to be in place before the capability is set, because the rebuild asks for the devices at
    // that moment.
    session->audioDevices = {{"7", "Speakers", 2, 48000}};
    SetCapabilities(0x4000);
    DeliverFrame({64, 48}, kGrey);
    EXPECT_TRUE(Menu("menuReceive_Audio")->isEnabled());
    QAction* speakers = Entry(Menu("menuReceive_Audio"), "Speakers (2 channel @ 48000hz) ID:7");
    ASSERT_NE(speakers, nullptr);
    speakers->trigger();
    // The order counts: the device is chosen first, then codec 3 is set on the same stream.
    EXPECT_EQ(session->audioCalls, (std::vector<std::string>{"device desktopaudio 7", "codec desktopaudio 3"}));

    SetCapabilities(0);
    EXPECT_FALSE(Menu("menuReceive_Audio")->isEnabled());
}

}  // namespace
}  // namespace vopa
