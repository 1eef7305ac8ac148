// The display window under a window manager (openbox) with real input.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/run_program.h"
#include "ui/display/fullscreen_window_helper.h"
#include "ui/display/head_up_display.h"
#include "ui/display/head_up_menu.h"
#include "ui/display/rd_window_qt.h"
#include "session/keys/key_convert_ext.h"
#include "session/keys/testing/key_mapper_recorder.h"
#include "ui/display/testing/bound_window.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using platform::testing::RunProgram;
using testing::ProcessEventsUntil;

// Runs xdotool with the given arguments and reports true only when it started and exited with 0.
// The input goes through the X server and the window manager, so it may reach Qt after this
// returns; callers pump events until they see its effect.
bool XdoTool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = RunProgram(command);
    return result && result->exitCode == 0;
}

// Asks the X server through xprop, not Qt, for the state the window manager sees. The result is
// xprop's raw text, to be searched, and is empty when the program gave no result.
std::string WindowState(const QWidget& window) {
    const auto result = RunProgram({"xprop", "-id", std::to_string(window.winId()), "_NET_WM_STATE"});
    return result ? result->output : std::string();
}

// Notes the keys and clicks that reach a widget.
class KeyLog : public QObject {
public:
    // Returning false lets each event go on to the watched widget, so the log observes without
    // changing who handles the key or click.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
    std::vector<int> keys;
    int presses = 0;
};

class RDWindowQtWindowManagerTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    // Counting begins before the window is first shown, and showing and framing may already raise
    // the signal. A test must therefore compare with a count it took itself, not with zero.
    RDWindowQtWindowManagerTest() {
        window->GeometryChanged.connect([this] { ++geometryChanges; });
    }

    void ShowActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->isActiveWindow() && window->windowHandle()->isExposed(); }));
        // openbox has framed it once the title bar shows in the geometry.
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->geometry().top() > window->frameGeometry().top(); }));
    }

    void DeliverFrame() { BoundWindow::DeliverFrame({640, 400}, {{0, 0, 255, 255}}); }

    int geometryChanges = 0;
};

// The window stays active on the screen throughout, so the second report can turn false only
// because the window is closing.
TEST_F(RDWindowQtWindowManagerTest, AClosedWindowReportsItselfInactive) {
    ShowActive();
    std::vector<bool> reports;
    QObject::connect(window.get(), &RDWindowQt::WindowActiveStateChanged, [&](bool active) { reports.push_back(active); });
    // Called by hand for a first report of true, the baseline for the one after closing.
    window->OnWindowStateChanged();
    int closed = 0;
    window->WindowClosed.connect([&] { ++closed; });
    QCloseEvent close;
    // Sending the event straight to the window runs its close handling at once, without the hiding
    // that QWidget::close() adds. That leaves the window active for the check below.
    QApplication::sendEvent(window.get(), &close);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(window->closing);
    // Without this the final false could come from lost activation and would prove nothing about
    // closing.
    ASSERT_TRUE(window->isActiveWindow());
    window->OnWindowStateChanged();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(RDWindowQtWindowManagerTest, ActivationIsReported) {
    int activated = 0;
    int deactivated = 0;
    window->WindowActivated.connect([&] { ++activated; });
    window->WindowDeactivated.connect([&] { ++deactivated; });
    window->show();
    window->activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return activated == 1; }));
    // A second top-level window takes the activation away, which is what makes the first one
    // report its loss.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return deactivated == 1; }));
}

// At 800 wide a 16:9 picture is 800 * 900 / 1600 = 450 high. With a menu bar of, say, 24, the
// client area is 576 high, which leaves a black bar of (576 - 450) / 2 = 63 above and below.
TEST_F(RDWindowQtWindowManagerTest, LetterBoxesTheConnectedPicture) {
    session->connected = true;
    window->resize(800, 600);
    BoundWindow::DeliverFrame({1600, 900}, {{0, 0, 255, 255}});  // 16:9 in a 4:3 client area
    const QImage shot = Screenshot();
    const QRect picture = window->renderer->GetWidget()->geometry();
    const int menuBar = window->menuBar()->height();
    ASSERT_EQ(picture.width(), 800);
    ASSERT_LT(picture.height(), 600 - menuBar);
    // The picture's y counts from below the menu bar, while the screenshot starts at the window's
    // top, so the menu bar's height is added for pixel checks.
    const int top = menuBar + picture.y();
    EXPECT_EQ(picture.y(), (600 - menuBar - picture.height()) / 2);
    EXPECT_EQ(shot.pixelColor(400, menuBar + picture.y() / 2), QColor(Qt::black));
    // 599 is the last row of the 600-high window; going up by half a bar lands in the middle of
    // the lower bar.
    EXPECT_EQ(shot.pixelColor(400, 599 - picture.y() / 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(400, top + picture.height() / 2), QColor(Qt::red));
    // These two samples sit just inside opposite corners of the picture, and the next two lie just
    // outside its top and bottom edges. Together they pin the edges to within a few pixels, with
    // room for blending at the border itself.
    EXPECT_EQ(shot.pixelColor(2, top + 2), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(797, top + picture.height() - 3), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(400, top - 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(400, top + picture.height() + 1), QColor(Qt::black));
    // The menu bar above keeps its own colours on the black window.
    EXPECT_NE(shot.pixelColor(795, menuBar / 2), QColor(Qt::black));
}

TEST_F(RDWindowQtWindowManagerTest, ALargeMonitorGetsAWindowWhoseFrameFitsTheScreen) {
    ShowActive();
    const int before = geometryChanges;
    window->GetInitialGeometry({2560, 1440}, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return geometryChanges > before; }));
    // The whole change, position and size, has to arrive as a single signal.
    EXPECT_EQ(geometryChanges, before + 1);
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
    // A lower bound, since a tiny window would also fit the screen and pass the check above.
    EXPECT_GT(window->width(), 1200);
    // The picture below the menu bar keeps the monitor's shape.
    const int pictureHeight = window->height() - window->menuBar()->height();
    // Heights are whole pixels, so one pixel of difference is allowed: a width of 1250 gives
    // 703.125, and a picture 703 high passes.
    EXPECT_NEAR(window->width() * 1440.0 / 2560.0, pictureHeight, 1.0);
}

TEST_F(RDWindowQtWindowManagerTest, AltAloneLeavesTheFocusOnThePicture) {
    QStyle* const style = QStyleFactory::create("Windows");
    ASSERT_NE(style, nullptr);
    // The style holds for the whole application, which takes ownership of it. The last line of the
    // test sets Fusion for the tests that follow.
    QApplication::setStyle(style);  // a style whose menu bars take Alt

    // Against an ordinary window with that style first.
    {
        QMainWindow plain;
        plain.menuBar()->addMenu("File")->addAction("Quit");
        plain.resize(300, 200);
        plain.show();
        plain.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return plain.isActiveWindow(); }));
        ASSERT_TRUE(XdoTool({"key", "alt"}));
        // This is the control: it shows that a tapped Alt does open a menu bar in this style.
        // Otherwise the null active action expected later could just mean that Alt never had an
        // effect here.
        EXPECT_TRUE(ProcessEventsUntil([&] { return plain.menuBar()->activeAction() != nullptr; }));
    }

    QWidget* const picture = window->renderer->GetWidget();
    // The picture needs a policy that takes focus, and the focus itself, before the keys are sent;
    // the test then checks that Alt has not moved it.
    picture->setFocusPolicy(Qt::StrongFocus);
    ShowActive();
    picture->setFocus();
    KeyLog log;
    // Qt drops an event filter when the filter object is destroyed, so the log may go before the
    // picture does.
    picture->installEventFilter(&log);
    ASSERT_TRUE(XdoTool({"key", "alt", "a"}));
    // Keys arrive in order, so once A is seen the Alt tap before it has been dealt with and the
    // menu bar can be checked without a delay.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !log.keys.empty() && log.keys.back() == Qt::Key_A; }));
    EXPECT_EQ(window->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), picture);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
}

TEST_F(RDWindowQtWindowManagerTest, FullscreenTakesTheScreenAndTheShortcutComesBack) {
    ShowActive();
    window->setGeometry(100, 100, 640, 420);
    // The window manager applies the geometry in its own time. It must have settled before it is
    // saved as the one that full screen has to restore.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->geometry() == QRect(100, 100, 640, 420); }));
    const QRect normal = window->geometry();
    DeliverFrame();
    std::vector<bool> changes;
    window->FullscreenChanged.connect([&](bool on) { changes.push_back(on); });

    window->on_actionFullscreen_triggered();
    const QRect screen = window->screen()->geometry();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->geometry() == screen; }));
    // Qt's geometry alone would also match a plain window of the screen's size; the property shows
    // that the window manager treats it as full screen.
    EXPECT_TRUE(ProcessEventsUntil([&] { return WindowState(*window).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; }));
    EXPECT_TRUE(window->menuBar()->isHidden());
    EXPECT_TRUE(window->fullscreenHelper()->fullscreen());
    EXPECT_EQ(changes, std::vector<bool>{true});

    // The menu bar is hidden, yet its shortcut works. The standard keymap
    // turns Ctrl+Alt+F11 into a console switch, which no window sees: F11
    // gets a plain mapping on this test's own server.
    ASSERT_TRUE(RunProgram({"xmodmap", "-e", "keysym F11 = F11"}));
    // xdotool's keys go to whatever window has the focus, so the window must be active before the
    // shortcut is typed.
    window->activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(XdoTool({"key", "ctrl+alt+F11"}));
    // Both conditions are awaited because the state flag can change before the window manager has
    // put the old geometry back.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isFullScreen() && window->geometry() == normal; }));

    EXPECT_EQ(WindowState(*window).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
    EXPECT_FALSE(window->menuBar()->isHidden());
    EXPECT_FALSE(window->fullscreenHelper()->fullscreen());
    // Exactly one signal for each switch, in order; a repeated report would lengthen the list.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(RDWindowQtWindowManagerTest, AClickOnTheNoticeReachesThePicture) {
    ShowActive();
    DeliverFrame();
    QWidget* const picture = window->renderer->GetWidget();
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setFocus();
    KeyLog log;
    // The filter sits on the picture, not on the notice, so a counted press proves that the click
    // went through the notice lying above it.
    picture->installEventFilter(&log);
    HeadUpDisplay& hud = *window->headUpDisplay();
    hud.ShowMessage("Maximum Bandwidth 10 mbps");
    ASSERT_TRUE(hud.isVisible());
    const QPoint centre = hud.mapToGlobal(hud.rect().center());
    ASSERT_TRUE(XdoTool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y()), "click", "1"}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.presses == 1; }));
    EXPECT_EQ(QApplication::focusWidget(), picture);
    // The click must not dismiss the notice either.
    EXPECT_TRUE(hud.isVisible());
}

TEST_F(RDWindowQtWindowManagerTest, TheRemoteButtonPopsTheRemoteMenuUpAtItsCentre) {
    ShowActive();
    // The Remote menu waits for the picture, as the full screen that shows the button does.
    DeliverFrame();
    HeadUpMenu& menu = *window->headUpMenu();
    // Moved off the left edge, so the button's centre cannot be the point (0, 0), which the probe
    // below reads as not opened yet.
    menu.move(200, 0);
    menu.show();
    // Chosen by position, the second push button that findChildren returns. Adding or reordering
    // buttons in the menu changes which one this is.
    QPushButton* const remote = menu.findChildren<QPushButton*>()[1];
    auto* remoteMenu = window->findChild<QMenu*>("menuRemote");
    ASSERT_NE(remoteMenu, nullptr);
    QPoint openedAt;
    bool closedByEscape = false;
    // The menu runs its own loop: look at it while it is open, then close it.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Ticks before the menu opens do nothing, and a recorded position stops later ticks from
        // sending Escape again.
        if (!remoteMenu->isVisible() || !openedAt.isNull()) return;
        openedAt = remoteMenu->pos();
        closedByEscape = XdoTool({"key", "Escape"});
    });
    probe.start(20);
    // The call returns only after the menu has closed, since the menu's loop runs inside it. The
    // timer must therefore be running beforehand; its ticks are served by that inner loop.
    remote->click();
    EXPECT_TRUE(closedByEscape);
    // The menu's top left corner, not its middle, lies on the centre of the button.
    EXPECT_EQ(openedAt, remote->mapToGlobal(QPoint(remote->width() / 2, remote->height() / 2)));
    EXPECT_FALSE(remoteMenu->isVisible());
}

TEST_F(RDWindowQtWindowManagerTest, TheSwitchDisplayButtonPopsUpTheDisplayChoicesAndLeavesNothingBehind) {
    MonitorInfo first;
    first.ID = "m1";
    first.Size = {1920, 1080};
    MonitorInfo second = first;
    second.ID = "m2";
    second.Size = {2560, 1440};
    session->control->monitors.Set({{first, second}, {}});
    ShowActive();
    DeliverFrame();
    HeadUpMenu& menu = *window->headUpMenu();
    menu.move(200, 0);
    menu.show();
    // The click below is a real one at a screen position, so the menu must lie above the picture
    // for the button to receive it.
    menu.raise();
    QPushButton* const button = menu.switchDisplayButton();
    ASSERT_TRUE(button->isVisible());
    const QPoint centre = button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2));

    // The pop-up already handled. It keeps a later tick from counting the same one again while it
    // closes.
    QMenu* popup = nullptr;
    QPoint openedAt;
    QStringList shown;
    int opened = 0;
    // The pop-up runs its own loop: look at it while it is open, then close it.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The cast gives null when no pop-up is open or the open one is not a menu, and the tick
        // then does nothing.
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open || open == popup) return;
        popup = open;
        ++opened;
        openedAt = open->pos();
        shown.clear();
        for (const QAction* action : open->actions()) {
            if (!action->isSeparator()) shown << action->text();
        }
        // Closing ends the pop-up's own loop, so the click that opened it can finish. The texts
        // are read first, while the actions surely exist.
        open->close();
    });
    probe.start(20);
    const auto clickOnce = [&] {
        // A new pop-up may be allocated at the address of a deleted one. Without this reset the
        // probe would take it for the old one and never close it.
        popup = nullptr;
        const int before = opened;
        // Success means that a further pop-up was counted and that none is left open, so the next
        // click cannot land in a menu still on screen.
        return XdoTool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y()), "click", "1"}) &&
               ProcessEventsUntil([&] { return opened > before && !QApplication::activePopupWidget(); });
    };

    ASSERT_TRUE(clickOnce());
    EXPECT_EQ(openedAt, centre);
    // The display entries carry the sizes set above and are numbered from 1 in the order of the
    // list. Separators were left out by the probe.
    EXPECT_EQ(shown, QStringList({"Displays In Single Window", "Displays In Separate Windows", "Match Display Resolution",
                                  "Virtual Displays", "Cycle Displays", "All Displays", "Display 1 (1920 x 1080)",
                                  "Display 2 (2560 x 1440)", "Color", "Codec", "Framerate", "Maximum Bandwidth"}));
    // Objects given to deleteLater go only when this event is delivered. Flushing it makes the
    // count exact, and taking it after a first opening includes whatever is made once and kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int children = window->findChildren<QObject*>().size();
    // Ten rounds make a leak plain: one object left behind by each opening would raise the count
    // by 10.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(clickOnce()) << i;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChildren<QObject*>().size(), children);
}

TEST_F(RDWindowQtWindowManagerTest, RealKeysAndClicksReachTheKeyMapperAndTheMouseSignal) {
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    std::vector<RDWindowQt::MouseState> clicks;
    window->MouseEvent.connect([&](QPointF, Qt::MouseButton button, RDWindowQt::MouseState state, RDDirectionalInfo) {
        // Only reports for the left button are kept, so the pointer's move to the centre does not
        // disturb the two expected below.
        if (button == Qt::LeftButton) clicks.push_back(state);
    });
    ShowActive();
    DeliverFrame();
    auto* shortcuts = window->windowsShortcutsAction();
    // setChecked does not emit triggered, so the handler is called by hand in the next line, as a
    // user's click on the entry would have it called.
    shortcuts->setChecked(true);
    window->on_actionWindows_Shortcuts_triggered();

    // Under the grab, Alt+F4 is the remote computer's, not the window manager's.
    ASSERT_TRUE(XdoTool({"key", "alt+F4", "a"}));
    std::vector<int32_t> pressed;
    // Keys are gathered over several polls, as they may arrive in parts. The letter sent last
    // marks the end: once it is there, everything before it has come too.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (const auto& key : recorder.TakeKeys()) {
            if (key.down) pressed.push_back(key.rdk);
        }
        return !pressed.empty() && pressed.back() == 'a';
    }));
    // Alt, F4 and the letter, in the order they went down; key releases are not recorded here.
    EXPECT_EQ(pressed, (std::vector<int32_t>{0x200FFE9, 0x200FFC1, 'a'}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->closing);

    const QPoint centre = window->renderer->GetWidget()->mapToGlobal(window->renderer->GetWidget()->rect().center());
    ASSERT_TRUE(XdoTool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y()), "click", "1"}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks, (std::vector<RDWindowQt::MouseState>{RDWindowQt::MouseState::kPressed,
                                                            RDWindowQt::MouseState::kReleased}));
}

TEST_F(RDWindowQtWindowManagerTest, WindowsShortcutsTurnedOnFromAnotherWindowGrabTheKeyboardToo) {
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    ShowActive();
    DeliverFrame();
    // Sets the option through the window's own method rather than the menu action; the action must
    // end up ticked all the same.
    window->SetWindowsShortcuts(true);
    EXPECT_TRUE(window->windowsShortcutsAction()->isChecked());

    ASSERT_TRUE(XdoTool({"key", "alt+F4", "a"}));
    std::vector<int32_t> pressed;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (const auto& key : recorder.TakeKeys()) {
            if (key.down) pressed.push_back(key.rdk);
        }
        return !pressed.empty() && pressed.back() == 'a';
    }));
    EXPECT_EQ(pressed, (std::vector<int32_t>{0x200FFE9, 0x200FFC1, 'a'})) << "Alt+F4 is the remote computer's";
    // Had the window manager taken Alt+F4, it would have asked the window to close.
    EXPECT_FALSE(window->closing);
}

TEST_F(RDWindowQtWindowManagerTest, AConversionUnderWayTakesTheKeysFromTheWindowManager) {
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    // Alt held is the remote computer's Win key, as for a Mac's Command.
    session->control->keyMapper->AddExtension(std::make_unique<KeyConvertExt>(
        KeyConvertExt::Settings{.fromGroupModifiers = 4, .toModifiers = 0x40, .persistent = true}));
    session->connected = true;
    ShowActive();
    DeliverFrame();
    // The option is off, so a grab seen in this test can come only from the conversion.
    ASSERT_FALSE(window->windowsShortcutsAction()->isChecked());

    // openbox closes the window on Alt+F4 unless the window grabbed the
    // keyboard when Alt went down (a person's next key comes later than
    // xdotool's: F4 waits until the window has had Alt).
    ASSERT_TRUE(XdoTool({"keydown", "Alt_L"}));
    std::vector<int32_t> pressed;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (const auto& key : recorder.TakeKeys()) {
            if (key.down) pressed.push_back(key.rdk);
        }
        return !pressed.empty();
    }));
    // Lets whatever the Alt press has queued run before F4 is sent.
    QCoreApplication::processEvents();
    // Alt is released before the letter, so the letter arrives plain and serves as the end marker.
    ASSERT_TRUE(XdoTool({"key", "F4", "keyup", "Alt_L", "key", "a"}));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (const auto& key : recorder.TakeKeys()) {
            if (key.down) pressed.push_back(key.rdk);
        }
        return !pressed.empty() && pressed.back() == 'a';
    }));
    // The first code differs from the one that Alt gives in the tests above: it is the converted
    // key. F4 follows unconverted.
    EXPECT_EQ(pressed, (std::vector<int32_t>{0x200FFEB, 0x200FFC1, 'a'}));
    EXPECT_FALSE(window->closing);
    QCoreApplication::processEvents();
    // The grab ended with the conversion: openbox has its shortcuts back.
    EXPECT_FALSE(window->isHidden());
}

TEST_F(RDWindowQtWindowManagerTest, ADeadKeyAndALetterAreTypedAsTheirComposedCharacter) {
    ShowActive();
    DeliverFrame();
    window->SetWindowsShortcuts(true);
    // The layout belongs to the X server, not to this window, so it has to be put back for later
    // tests.
    const auto layout = RunProgram({"setxkbmap", "-layout", "us", "-variant", "intl"});
    ASSERT_TRUE(layout && layout->exitCode == 0) << "setxkbmap failed";
    // The outcome is stored and asserted only after the layout is restored; an assertion here
    // would leave the test with the changed layout in place.
    const bool typed = XdoTool({"key", "dead_acute", "e"});
    // The dead key itself sends nothing; the input method's commit goes past
    // the key mapper as one tap.
    const bool arrived = ProcessEventsUntil([&] { return !session->keys.empty(); });
    ASSERT_TRUE(RunProgram({"setxkbmap", "-layout", "us"}));
    ASSERT_TRUE(typed);
    ASSERT_TRUE(arrived);
    // 0xE9 is the code point of the letter e with an acute accent, and 3 stands for down and up in
    // one call.
    EXPECT_EQ(session->keys, (std::vector<std::pair<int32_t, int32_t>>{{0xE9, 3}}));
}

// Wheel buttons as the X server reports them: up, down, left, right.
TEST_F(RDWindowQtWindowManagerTest, RealWheelTurnsGoToTheSessionInSteps) {
    ShowActive();
    DeliverFrame();
    const QPoint centre = window->renderer->GetWidget()->mapToGlobal(window->renderer->GetWidget()->rect().center());
    ASSERT_TRUE(XdoTool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y())}));
    const std::vector<std::pair<const char*, uint32_t>> turns{{"4", 0xA0}, {"5", 0xC0}, {"6", 0x280}, {"7", 0x180}};
    for (const auto& [button, flags] : turns) {
        SCOPED_TRACE(button);
        // Drops the mouse events recorded so far, such as the move to the centre, so that the
        // count covers this turn alone.
        session->mouse.clear();
        ASSERT_TRUE(XdoTool({"click", button}));
        // Waits for at least three events, then pumps once more, so that a surplus fourth event
        // fails the exact count below.
        ASSERT_TRUE(ProcessEventsUntil([&] { return session->mouse.size() >= 3; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(session->mouse.size(), 3u);
        for (const auto& [remote, sent] : session->mouse) {
            EXPECT_EQ(sent, flags);
            EXPECT_EQ(remote, window->renderer->MapToRemote(centre));
        }
    }
}

class RDWindowQtFullscreenPointerTest : public RDWindowQtWindowManagerTest {
protected:
    // Each test of this fixture starts in full screen with a frame shown, and moves the pointer
    // only once the window covers the screen.
    void SetUp() override {
        ShowActive();
        DeliverFrame();
        window->on_actionFullscreen_triggered();
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->geometry() == window->screen()->geometry(); }));
    }

    bool MoveTo(int x, int y) { return XdoTool({"mousemove", std::to_string(x), std::to_string(y)}); }

    HeadUpMenu& menu() { return *window->headUpMenu(); }
};

TEST_F(RDWindowQtFullscreenPointerTest, ARestAtTheTopBringsTheMenuAndARestBelowTakesItAway) {
    // Starting lower down makes the next call a real movement to the top edge, wherever the
    // pointer was left before.
    ASSERT_TRUE(MoveTo(640, 300));
    ASSERT_TRUE(MoveTo(640, 0));
    // The position is read only after the slide has ended, as the menu is still moving until then.
    ASSERT_TRUE(ProcessEventsUntil([&] { return menu().isVisible() && !menu().sliding(); }));
    EXPECT_EQ(menu().y(), 0);
    EXPECT_EQ(menu().x(), (window->width() - menu().width()) / 2);

    ASSERT_TRUE(MoveTo(640, 512));
    EXPECT_TRUE(ProcessEventsUntil([&] { return menu().isHidden(); }));
}

TEST_F(RDWindowQtFullscreenPointerTest, TheLeftButtonHeldAtTheTopKeepsTheMenuAway) {
    ASSERT_TRUE(MoveTo(640, 300));
    // The button goes down below the top edge and stays down during the move, like a drag on the
    // remote screen.
    ASSERT_TRUE(XdoTool({"mousedown", "1"}));
    ASSERT_TRUE(MoveTo(640, 0));
    // Longer than a rest: the menu would have come by now.
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_TRUE(menu().isHidden());
    ASSERT_TRUE(XdoTool({"mouseup", "1"}));
    // Qt learns of the release only when it processes the event, so the next move waits for that;
    // otherwise it could still count as a drag. That move goes to y 1 because the pointer already
    // rests at 0 and needs a real motion.
    EXPECT_TRUE(ProcessEventsUntil([] { return QApplication::mouseButtons() == Qt::NoButton; }));
    // Once released, a rest at the top brings it.
    ASSERT_TRUE(MoveTo(640, 1));
    EXPECT_TRUE(ProcessEventsUntil([&] { return menu().isVisible(); }));
}

TEST_F(RDWindowQtFullscreenPointerTest, LeavingFullScreenHidesTheMenu) {
    ASSERT_TRUE(MoveTo(640, 300));
    ASSERT_TRUE(MoveTo(640, 0));
    ASSERT_TRUE(ProcessEventsUntil([&] { return menu().isVisible() && !menu().sliding(); }));
    // The same handler that entered full screen now leaves it. The menu must be hidden by the time
    // it returns, so no events are pumped before the check.
    window->on_actionFullscreen_triggered();
    EXPECT_TRUE(menu().isHidden());
    EXPECT_FALSE(window->findChild<QAction*>("actionFullscreen")->isChecked());
}

}  // namespace
}  // namespace vopa
