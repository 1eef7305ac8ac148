/*
 * Checks with real X key events whether the window or the desktop receives a shortcut. xdotool
 * sends the keys, a Python peer reports those the desktop's grabs received, and KeyPathWindow
 * passes its own through the Qt conversion to a recorded key mapper. Activation and key delivery
 * are asynchronous, so the helpers process Qt events until the expected state shows. The tests
 * need an X display, xdotool, setxkbmap and python3-xlib.
 */
#include "session/keys/keyboard_grabber.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/x11/x11_keyboard_state.h"
#include "session/keys/key_mapper.h"
#include "session/keys/qt_key_conversion.h"
#include "session/keys/remote_key_code.h"
#include "session/keys/testing/key_mapper_recorder.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

namespace rdk = keys::rdk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KeyDown;
using testing::KeyUp;
using Events = std::vector<KeyMapper::KeyEvent>;
using testing::ProcessEventsUntil;

// A session window's key path in small: its key events go through the Qt
// conversion into a key mapper, and its grabber follows its activation.
class KeyPathWindow : public QWidget {
public:
    KeyPathWindow() {
        resize(200, 150);
        // Dead keys compose in the input method, which serves only such widgets.
        setAttribute(Qt::WA_InputMethodEnabled);
        // With the picture condition met from the start, activation and the shortcut setting
        // decide the grab in these tests.
        grabber.SetPictureShown(true);
    }

    KeyMapper mapper;
    testing::KeyMapperRecorder recorder{mapper};
    // The debugger check is fixed to false, so the tests also grab when they run under a debugger.
    KeyboardGrabber grabber{this, [] { return false; }};
    QStringList texts;  // the text of every press

protected:
    bool event(QEvent* event) override {
        // Handled ahead of QWidget::event, which would use Tab to move the focus.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (event->type() == QEvent::KeyPress && !key.text().isEmpty()) texts << key.text();
            const KeyMapper::KeyEvent remote = MakeKeyEvent(key);
            // Keys without a remote code, such as Caps Lock or a dead key, stop here.
            if (remote.rdk != keys::kNoKey) mapper.ProcessLocalKeys({remote});
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            const auto& input = static_cast<const QInputMethodEvent&>(*event);
            if (!input.commitString().isEmpty()) texts << input.commitString();
            // An event that only updates the composition has an empty commit string and so yields
            // no keys.
            mapper.ProcessLocalKeys(CommittedTextKeys(input.commitString()));
            return true;
        }
        return QWidget::event(event);
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        return query == Qt::ImEnabled ? QVariant(true) : QWidget::inputMethodQuery(query);
    }
};

class KeyboardGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.started());
        // No key is sent until the peer has reported ready, as the tests count on it to see the
        // desktop's shortcuts.
        ASSERT_EQ(desktop.ReadLine(std::chrono::seconds(10)), "ready") << "python3-xlib is missing";
        window.show();
        other.resize(100, 100);
        Activate(window);
    }

    static void Activate(QWidget& target) {
        target.show();
        target.activateWindow();
        // The window system grants activation later, so events are processed until the window
        // reports it.
        ASSERT_TRUE(ProcessEventsUntil([&] { return target.isActiveWindow(); })) << "no activation";
    }

    static void XdoTool(const std::vector<std::string>& args) {
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), args.begin(), args.end());
        const auto result = platform::testing::RunProgram(command);
        ASSERT_TRUE(result) << "xdotool is missing";
        ASSERT_EQ(result->exitCode, 0);
    }

    // As a person switches windows: Alt held around a tap of Tab.
    static void AltTab() { XdoTool({"keydown", "Alt_L", "key", "Tab", "keyup", "Alt_L"}); }

    // What the desktop's grabs brought it, up to now.
    std::vector<std::string> DesktopKeys() {
        std::vector<std::string> keys;
        // The peer's "synced" answer marks the end of the list: lines read before it are keys, in
        // the order they were reported.
        EXPECT_TRUE(desktop.WriteLine("sync"));
        for (;;) {
            const auto line = desktop.ReadLine(std::chrono::seconds(5));
            if (!line) {
                ADD_FAILURE() << "the shortcut peer does not answer";
                return keys;
            }
            if (*line == "synced") return keys;
            keys.push_back(*line);
        }
    }

    // Sends `b` and waits until the window has it: every key sent before has
    // been delivered to whoever got it. Returns what the mapper sent before.
    Events KeysBeforeSentinel() {
        XdoTool({"key", "b"});
        Events sent;
        EXPECT_TRUE(ProcessEventsUntil([&] {
            for (const auto& key : window.recorder.TakeKeys()) sent.push_back(key);
            // The release of b, character 0x62 with scan code 0x30, is the last event to arrive,
            // so keys sent earlier have been handled by then.
            return !sent.empty() && sent.back() == KeyUp(0x62, 0x30);
        }));
        // Cuts off the press and release of b itself: four recorded events leave the two that came
        // before.
        if (sent.size() >= 2) sent.resize(sent.size() - 2);
        return sent;
    }

    Events WaitForKeys(std::size_t count) {
        Events sent;
        // A timeout isn't reported here; the shorter list makes the caller's comparison fail and
        // shows what did arrive.
        ProcessEventsUntil([&] {
            for (const auto& key : window.recorder.TakeKeys()) sent.push_back(key);
            return sent.size() >= count;
        });
        return sent;
    }

    platform::testing::LineProcess desktop{{"/usr/bin/python3", VOPA_SHORTCUT_GRAB_PEER}};
    KeyPathWindow window;
    QWidget other;
};

TEST_F(KeyboardGrabberTest, WithShortcutsOnTheWindowGetsSuperAndAltTab) {
    window.grabber.SetWindowsShortcuts(true);
    ASSERT_TRUE(window.grabber.grabbed());
    XdoTool({"key", "super"});
    EXPECT_THAT(WaitForKeys(2), ElementsAre(KeyDown(rdk::Super_L, 0x15B), KeyUp(rdk::Super_L, 0x15B)));
    AltTab();
    EXPECT_THAT(WaitForKeys(4), ElementsAre(KeyDown(rdk::Alt_L, 0x38), KeyDown(rdk::Tab, 0x0F), KeyUp(rdk::Tab, 0x0F),
                                            KeyUp(rdk::Alt_L, 0x38)));
    // The grab must also keep the keys from the desktop, not merely bring them to the window.
    EXPECT_THAT(DesktopKeys(), IsEmpty());
}

TEST_F(KeyboardGrabberTest, WithShortcutsOffTheDesktopGetsThem) {
    window.grabber.SetWindowsShortcuts(true);
    // Switching on first makes this a real release through Apply, not just a window that never
    // grabbed.
    window.grabber.SetWindowsShortcuts(false);
    ASSERT_FALSE(window.grabber.grabbed());
    XdoTool({"key", "super"});
    AltTab();
    // 0xffeb is the keysym of the left Super key and 0xff09 that of Tab.
    EXPECT_THAT(DesktopKeys(), ElementsAre("press 0xffeb", "release 0xffeb", "press 0xff09", "release 0xff09"));
    // Alt itself is no shortcut: it reaches the window.
    EXPECT_THAT(KeysBeforeSentinel(), ElementsAre(KeyDown(rdk::Alt_L, 0x38), KeyUp(rdk::Alt_L, 0x38)));
}

TEST_F(KeyboardGrabberTest, AnInactiveWindowDoesNotGrab) {
    window.grabber.SetWindowsShortcuts(true);
    Activate(other);
    EXPECT_FALSE(window.grabber.grabbed());
    XdoTool({"key", "super"});
    EXPECT_THAT(DesktopKeys(), ElementsAre("press 0xffeb", "release 0xffeb"));
    Activate(window);
    EXPECT_TRUE(window.grabber.grabbed());
    // The Super tap made while the other window was active must not turn up after the grab
    // returns.
    EXPECT_THAT(KeysBeforeSentinel(), IsEmpty());
}

TEST_F(KeyboardGrabberTest, AKeyPressedBeforeActivationIsNotReleasedRemotely) {
    window.grabber.SetWindowsShortcuts(true);
    Activate(other);
    // The press goes to the other window and only the release reaches this one, so the mapper has
    // no press to match it and must send nothing.
    XdoTool({"keydown", "a"});
    Activate(window);
    XdoTool({"keyup", "a"});
    EXPECT_THAT(KeysBeforeSentinel(), IsEmpty());
}

TEST_F(KeyboardGrabberTest, CapsLockWhileGrabbedTogglesTheServersLock) {
    window.grabber.SetWindowsShortcuts(true);
    const platform::X11KeyboardState state;
    // The test toggles the lock twice, so it has to start switched off for the two checks to hold.
    ASSERT_FALSE(state.Read()->capsLockOn);
    XdoTool({"key", "Caps_Lock"});
    EXPECT_TRUE(state.Read()->capsLockOn);
    // Letters still go out in lower case; the remote computer has its own lock.
    XdoTool({"key", "Caps_Lock"});
    EXPECT_FALSE(state.Read()->capsLockOn);
    // Caps Lock has no entry in the key conversion, so neither tap gets to the mapper.
    EXPECT_THAT(KeysBeforeSentinel(), IsEmpty());
}

TEST_F(KeyboardGrabberTest, ADeadKeyComposesWhileGrabbed) {
    window.grabber.SetWindowsShortcuts(true);
    const auto layout = platform::testing::RunProgram({"setxkbmap", "-layout", "us", "-variant", "intl"});
    ASSERT_TRUE(layout && layout->exitCode == 0) << "setxkbmap failed";
    // The dead key alone has no text and sends nothing; the input method then commits one
    // character, which CommittedTextKeys turns into a press and a release of 0xE9.
    XdoTool({"key", "dead_acute", "e"});
    EXPECT_TRUE(ProcessEventsUntil([&] { return window.texts.contains(QString::fromUtf8("\u00E9")); }))
        << window.texts.join(",").toStdString();
    EXPECT_THAT(WaitForKeys(2), ElementsAre(KeyDown(0xE9), KeyUp(0xE9)));
    // The layout belongs to the X server and would outlast this test. The checks above are
    // EXPECTs, so the reset runs even if they fail.
    ASSERT_TRUE(platform::testing::RunProgram({"setxkbmap", "-layout", "us"}));
}

}  // namespace
}  // namespace vopa
