// What a person types, clicks, turns and draws in a session's own display
// window, under Xvfb with real input, as the protocol client is asked to
// send it: through the window, the key mapper, the controller and the session.
#include <QCoreApplication>
#include <QCursor>
#include <QMenuBar>
#include <QTabletEvent>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/run_program.h"
#include "protocol/corran/rtc_protocol.h"
#include "session/controller/display_session_window.h"
#include "session/controller/testing/controller_test.h"
#include "ui/display/rd_window_qt.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using vopa::testing::ProcessEventsUntil;

// Keyboard page USB usages as the host gets them.
constexpr uint32_t kUsbReturn = 0x070028;
// Doubles as the end marker of HostKeysUntilEscape, which stops at this usage with pressed false.
constexpr uint32_t kUsbEscape = 0x070029;

// The sends asked of the protocol client; it still sends them to the host.
struct Sent {
    // One SendKey call. Letters come as their character code, while Shift, Return and Escape come
    // as 0x2000000 plus the X keysym: Escape is keysym 0xFF1B, so its code here is 0x200FF1B.
    struct Key {
        uint32_t code;
        uint32_t action;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // One SendMouseEvent call, with the position in the remote display's pixels, not the window's.
    struct Mouse {
        QPointF remote;
        // 0 for a plain move. A left press is 0x5 and a left release 0x6; the wheel test lists the
        // values of the four wheel directions.
        uint32_t flags;
        // 0 for the mouse and 1 for a pen in the tests below.
        int32_t penType;
        // 1 while the pen touches, 0 once it is lifted. This is how a lift differs from a drag, as
        // both have flags 0.
        int32_t penButtons;
    };

    // Hands over the keys noted so far and leaves the list empty, so a key is returned once. A
    // caller waiting for a longer sequence has to collect the results of several calls, as
    // KeysUntilEscape does.
    std::vector<Key> Keys() {
        std::lock_guard lock(mutex);
        return std::exchange(keys, {});
    }
    std::vector<Mouse> Mice() {
        std::lock_guard lock(mutex);
        return std::exchange(mice, {});
    }

    // Guards both lists, which the client appends to while the test empties them.
    std::mutex mutex;
    std::vector<Key> keys;
    std::vector<Mouse> mice;
};

// Notes the arguments of a send and then passes the call on to the real client, so a test can
// check both what was asked of the client and what reached the host. Both overrides note first and
// forward second; dropping the forward would leave HostKeysUntilEscape waiting for messages that
// never come.
class RecordingCorranClient : public RTCProtocol {
public:
    RecordingCorranClient(const std::shared_ptr<LogComponent>& log, std::shared_ptr<Sent> sent)
        : RTCProtocol(log), sent_(std::move(sent)) {}

    void SendKey(uint32_t code, uint32_t action) override {
        {
            // The inner block ends the lock before the base class runs, so the mutex is not held
            // during the protocol's own work.
            std::lock_guard lock(sent_->mutex);
            sent_->keys.push_back({code, action});
        }
        RTCProtocol::SendKey(code, action);
    }
    void SendMouseEvent(const double position[2], uint32_t state, const RDDirectionalInfo& info) override {
        {
            std::lock_guard lock(sent_->mutex);
            // The position is copied by value, since the array belongs to the caller.
            sent_->mice.push_back({QPointF(position[0], position[1]), state, info.type, info.buttonMask});
        }
        RTCProtocol::SendMouseEvent(position, state, info);
    }

private:
    // Shared with the fixture, so the record stays valid whichever of the two goes first.
    const std::shared_ptr<Sent> sent_;
};

// True when xdotool could be run and exited with 0. That says the input was issued, not that the
// window has handled it, so the tests go on to process events until the effect shows.
bool XdoTool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = platform::testing::RunProgram(command);
    return result && result->exitCode == 0;
}

class RDControllerInputTest : public vopa::testing::ControllerTest {
protected:
    void SetUp() override {
        // Set before the controller is made and the session started, so that the session's client
        // is the recording one. The lambda holds its own reference to the record.
        makeProtocol_ = [sent = sent_](const std::shared_ptr<LogComponent>& log) {
            return std::make_unique<RecordingCorranClient>(log, sent);
        };
        // The host is started with command port 0, and the port to connect to is read back through
        // CommandPort().
        MakeController(Computer({"--command-port", "0"}), true);
        const std::optional<uint16_t> port = CommandPort();
        ASSERT_TRUE(port);
        host_ = std::make_unique<platform::testing::JsonLineClient>(*port);
        session_->StartSession();
        ASSERT_TRUE(Streams());
        window_ = static_cast<DisplaySessionWindow*>(controller_->windows().at(0))->window();
        // The order matters from here on: the first picture triggers the stored placement, which
        // would override the test's geometry if it came later.
        ASSERT_TRUE(WaitOnGui([&] { return window_->bitmapReady; }));
        ASSERT_TRUE(WaitUntilPlaced()) << "the stored placement applied at the first picture";
        // The menu bar's height is added so that the picture below it is exactly 320x240. Window
        // and remote pixels then match one to one, and a click at 200,100 of the picture is
        // expected at 200,100 remotely.
        window_->setGeometry(0, 0, 320, 240 + window_->menuBar()->height());
        window_->activateWindow();
        // xdotool types into whichever window has the focus, so the window must be active as well
        // as exposed before a test sends keys.
        ASSERT_TRUE(ProcessEventsUntil([&] { return window_->windowHandle()->isExposed() && window_->isActiveWindow(); }));
        ASSERT_TRUE(Streams());
        picture_ = window_->renderer->GetWidget();
        ASSERT_EQ(picture_->size(), QSize(320, 240));
    }

    // Keys sent until the sentinel Escape's release.
    std::vector<Sent::Key> KeysUntilEscape() {
        std::vector<Sent::Key> keys;
        // Escape's release, the last thing a test types, shows that everything typed before it has
        // gone out.
        const Sent::Key escapeUp{0x200FF1B, kRDKeyRelease};
        ProcessEventsUntil([&] {
            for (const Sent::Key& key : sent_->Keys()) keys.push_back(key);
            return !keys.empty() && keys.back() == escapeUp;
        });
        // Cuts off Escape's own press and release: a down, a up, Escape down, Escape up leaves the
        // two entries for a. If the wait ran out without the sentinel, the keys are returned uncut
        // and the comparison shows what did arrive.
        if (keys.size() >= 2 && keys.back() == escapeUp) keys.resize(keys.size() - 2);
        return keys;
    }

    // The keys the host got until the next Escape's release: USB usage, pressed.
    std::vector<std::pair<uint32_t, bool>> HostKeysUntilEscape() {
        // Unlike KeysUntilEscape, the list returned here keeps Escape's press and release at its
        // end.
        std::vector<std::pair<uint32_t, bool>> keys;
        while (keys.empty() || keys.back() != std::pair<uint32_t, bool>{kUsbEscape, false}) {
            // Asks for the first key message from hostNext_ on, waiting up to 30 seconds for it.
            const std::optional<nlohmann::json> answer = host_->Run(
                {{"cmd", "wait"}, {"has", "desktop_client.input.key"}, {"from", hostNext_}, {"timeout", 30}});
            // ADD_FAILURE does not leave the function, so the break is what keeps a silent host
            // from being asked again and again.
            if (!answer || !answer->contains("messages") || (*answer)["messages"].empty()) {
                ADD_FAILURE() << "the host got no Escape";
                break;
            }
            const nlohmann::json& key = (*answer)["messages"][0]["desktop_client"]["input"]["key"];
            keys.emplace_back(key.value("usb_usage", 0u), key.value("pressed", false));
            // Kept in the fixture, so the next call goes on after the last message read and does
            // not see earlier keys again.
            hostNext_ = (*answer)["next"].get<int>();
        }
        return keys;
    }

    // Gathers mouse sends until there are at least `count`, or fewer if the wait runs out; callers
    // check the size themselves.
    std::vector<Sent::Mouse> MiceUntil(size_t count) {
        std::vector<Sent::Mouse> mice;
        ProcessEventsUntil([&] {
            for (const Sent::Mouse& mouse : sent_->Mice()) mice.push_back(mouse);
            return mice.size() >= count;
        });
        // One more round of events picks up surplus sends, so a test that expects exactly two or
        // three fails when there is one too many.
        QCoreApplication::processEvents();
        for (const Sent::Mouse& mouse : sent_->Mice()) mice.push_back(mouse);
        return mice;
    }

    // Moves the pointer to `at` of the picture and forgets what that sent.
    void PointAt(QPoint at) {
        // xdotool works in screen coordinates, so the picture's point is mapped first.
        const QPoint global = picture_->mapToGlobal(at);
        ASSERT_TRUE(XdoTool({"mousemove", std::to_string(global.x()), std::to_string(global.y())}));
        ASSERT_TRUE(ProcessEventsUntil([&] { return QCursor::pos() == global; }));
        // Waits for the move to go out and drops it; otherwise it would be counted among the
        // test's own clicks or wheel steps.
        MiceUntil(1);
    }

    std::shared_ptr<Sent> sent_ = std::make_shared<Sent>();
    int hostNext_ = 0;  // the host's first message not read yet
    RDWindowQt* window_ = nullptr;
    QWidget* picture_ = nullptr;
};

TEST_F(RDControllerInputTest, TypedTextAndKeysGoOutAsPressesAndReleases) {
    // What activation sent (every modifier released) goes first.
    ASSERT_TRUE(XdoTool({"key", "Escape"}));
    // The client's record and the host's messages are read independently, so both have to be
    // brought past the first Escape.
    KeysUntilEscape();
    HostKeysUntilEscape();
    ASSERT_TRUE(XdoTool({"type", "aB"}));
    ASSERT_TRUE(XdoTool({"key", "Return", "Escape"}));
    // Shift goes out as a key of its own, yet the letter is sent as 'B', not 'b'. Its release is
    // 'B' too, although Shift is already up, so press and release name the same key.
    EXPECT_EQ(KeysUntilEscape(), (std::vector<Sent::Key>{{'a', kRDKeyPress},
                                                         {'a', kRDKeyRelease},
                                                         {0x200FFE1, kRDKeyPress},
                                                         {'B', kRDKeyPress},
                                                         // xdotool lets go of Shift first
                                                         {0x200FFE1, kRDKeyRelease},
                                                         {'B', kRDKeyRelease},
                                                         {0x200FF0D, kRDKeyPress},
                                                         {0x200FF0D, kRDKeyRelease}}));
    // And the host has them: Return went as a key, down and up.
    const std::vector<std::pair<uint32_t, bool>> hostKeys = HostKeysUntilEscape();
    // Of the host's keys only Return is compared; the letters just appear in the failure text.
    const auto returnDown = std::find(hostKeys.begin(), hostKeys.end(), std::pair<uint32_t, bool>{kUsbReturn, true});
    std::string shown;
    // Return pressed and released reads " 0x70028v 0x70028^".
    for (const auto& [usage, pressed] : hostKeys) shown += fmt::format(" {:#x}{}", usage, pressed ? "v" : "^");
    ASSERT_NE(returnDown, hostKeys.end()) << shown;
    // The search starts at the press, so a release that came before it would not count.
    EXPECT_NE(std::find(returnDown, hostKeys.end(), std::pair<uint32_t, bool>{kUsbReturn, false}), hostKeys.end());
}

TEST_F(RDControllerInputTest, ClicksAndMovesGoOutAtTheirRemotePosition) {
    PointAt({200, 100});
    ASSERT_TRUE(XdoTool({"click", "1"}));
    const std::vector<Sent::Mouse> clicks = MiceUntil(2);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].flags, 0x5u) << "left pressed";
    EXPECT_EQ(clicks[1].flags, 0x6u) << "left released";
    for (const Sent::Mouse& click : clicks) {
        EXPECT_EQ(click.remote, QPointF(200, 100));
        EXPECT_EQ(click.penType, 0);
    }

    const QPoint global = picture_->mapToGlobal(QPoint(30, 40));
    ASSERT_TRUE(XdoTool({"mousemove", std::to_string(global.x()), std::to_string(global.y())}));
    // The last move is the one compared, so positions passed on the way do not matter.
    const std::vector<Sent::Mouse> moves = MiceUntil(1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().flags, 0u);
    EXPECT_EQ(moves.back().remote, QPointF(30, 40));
}

TEST_F(RDControllerInputTest, WheelButtonsGoOutInSteps) {
    PointAt({100, 50});
    // X reports the wheel as buttons: 4 is up, 5 down, 6 left and 7 right.
    const std::vector<std::pair<const char*, uint32_t>> turns{{"4", 0xA0}, {"5", 0xC0}, {"6", 0x280}, {"7", 0x180}};
    for (const auto& [button, flags] : turns) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(XdoTool({"click", button}));
        // One notch is expected as three equal sends at the pointer's position.
        const std::vector<Sent::Mouse> steps = MiceUntil(3);
        ASSERT_EQ(steps.size(), 3u);
        for (const Sent::Mouse& step : steps) {
            EXPECT_EQ(step.flags, flags);
            EXPECT_EQ(step.remote, QPointF(100, 50));
        }
    }
}

TEST_F(RDControllerInputTest, APenStrokeGoesOutOnceAsAPen) {
    // With this off, Qt itself makes mouse events from tablet events that nobody accepts. The
    // count of exactly three below therefore also shows that the window accepts the pen's events.
    QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(false);
    QWindow* const handle = window_->windowHandle();
    // Feeds a pen event in at Qt's platform layer, since xdotool has no pen. The local position is
    // the global one less the window's top left corner, and processEvents delivers the event
    // before the next one is made.
    const auto tablet = [&](QPoint at, Qt::MouseButtons buttons) {
        const QPointF global = picture_->mapToGlobal(at);
        QWindowSystemInterface::handleTabletEvent(handle, global - QPointF(handle->geometry().topLeft()), global,
                                                  QTabletEvent::Stylus, QTabletEvent::Pen, buttons, 0.5, 0, 0, 0, 0,
                                                  0, 1);
        QCoreApplication::processEvents();
    };
    // Qt tells press, move and release apart by the change of buttons: down at 60,70, dragged to
    // 61,72, then lifted there.
    tablet({60, 70}, Qt::LeftButton);
    tablet({61, 72}, Qt::LeftButton);
    tablet({61, 72}, Qt::NoButton);
    const std::vector<Sent::Mouse> stroke = MiceUntil(3);
    ASSERT_EQ(stroke.size(), 3u) << "no mouse events of the toolkit's besides";
    EXPECT_EQ(stroke[0].flags, 0x5u);
    EXPECT_EQ(stroke[0].remote, QPointF(60, 70));
    EXPECT_EQ(stroke[1].flags, 0u);
    EXPECT_EQ(stroke[1].remote, QPointF(61, 72));
    // A lift is a move whose pen buttons are up.
    EXPECT_EQ(stroke[2].flags, 0u);
    for (const Sent::Mouse& mouse : stroke) EXPECT_EQ(mouse.penType, 1);
    EXPECT_EQ(stroke[0].penButtons, 1);
    EXPECT_EQ(stroke[1].penButtons, 1);
    EXPECT_EQ(stroke[2].penButtons, 0);
}

}  // namespace
}  // namespace vopa
