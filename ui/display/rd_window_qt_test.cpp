/*
 * Drives a real window with a fake session and checks what the user would see and what the session
 * would receive. Tests set a status, deliver a frame or send a synthetic Qt event, then read the
 * overlay, the cursor, the recorded keys and mouse input, or the window's signals. The fixtures
 * share one window and one session, already tied together when a test body starts. Session reports
 * reach the window through a runner, so events must be processed between a change and its check.
 * Overlay, key and shortcut behaviour is laid out in tables, one row for each situation.
 */
#include "ui/display/rd_window_qt.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/capture_sink.h"
#include "session/keys/key_convert_ext.h"
#include "session/keys/remote_key_code.h"
#include "session/keys/testing/key_mapper_recorder.h"
#include "ui/display/testing/bound_window.h"
#include "ui/testing/widget_testing.h"
#include "ui/widgets/waiting_spinner_widget.h"

namespace vopa {
namespace {

using Status = RDSessionControl::Status;
using testing::ProcessEventsUntil;

// Blue, green, red, alpha.
const testing::PlaneSamples kRed{{0, 0, 255, 255}};

// The window follows the session from the start: tests that never call BindWindow still see status
// changes arrive. The private helpers come from BoundWindow by protected inheritance, so test
// bodies can use its window, session and runner directly.
class RDWindowQtTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    // Runs whatever the setup left queued, so that a late report from it cannot land in the middle
    // of a test.
    RDWindowQtTest() { QCoreApplication::processEvents(); }

    // Binds the same session once more, for tests that need the binding to happen after they have
    // changed the session.
    void BindWindow() {
        window->SetSession(&gui, session->contact, session->control, session);
        QCoreApplication::processEvents();
    }

    // Setting the status does not update the window at once; the report waits on the runner.
    // Processing events here lets callers check the overlay right after the call.
    void SetStatus(Status status) {
        session->control->status.Set(status);
        QCoreApplication::processEvents();
    }
};

// Each step sets a status, or delivers a frame (status kConnected with a
// frame), and reads the overlay after it.
struct OverlayStep {
    Status status;
    // The frame comes after the status has been handled, as it would after a real connect.
    bool frame;
    const char* label;  // null: the label is hidden
    // Refers to the renderer's widget. It can be true together with a label, as when the session
    // asks to share the screen over a picture that stays up.
    bool pictureShown;
    bool spinning;
};

struct OverlayCase {
    const char* name;
    std::vector<OverlayStep> steps;
};

class RDWindowQtOverlayTest : public RDWindowQtTest, public ::testing::WithParamInterface<OverlayCase> {};

// The steps of a row run on one window, so the overlay after a step may depend on the earlier
// ones. The window has to be shown first, because Qt reports a child as not visible while its
// parent is hidden.
TEST_P(RDWindowQtOverlayTest, FollowsTheSessionStatus) {
    window->show();
    for (const OverlayStep& step : GetParam().steps) {
        SetStatus(step.status);
        if (step.frame) DeliverFrame({64, 48}, kRed);
        SCOPED_TRACE(static_cast<int>(step.status));
        EXPECT_EQ(window->statusLabel()->isVisible(), step.label != nullptr);
        // The text is compared just where a label is expected; a hidden label may keep its old
        // text.
        if (step.label) EXPECT_EQ(window->statusLabel()->text(), step.label);
        EXPECT_EQ(window->renderer->GetWidget()->isVisible(), step.pictureShown);
        EXPECT_EQ(window->spinner->isSpinning(), step.spinning);
    }
}

// Whether a frame has arrived decides the wording. With one, a new kConnecting reads
// "Reconnecting..." and hides the picture. Without one, kConnected and kEnded leave
// "Connecting..." and the spinner in place, and the next kConnecting is still a first connect.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RDWindowQtOverlayTest,
    ::testing::Values(
        OverlayCase{"ReconnectingAfterAFrame",
                    {{Status::kConnecting, false, "Connecting...", false, true},
                     {Status::kConnected, true, nullptr, true, false},
                     {Status::kConnecting, false, "Reconnecting...", false, true}}},
        OverlayCase{"ConnectingAgainWithoutAFrame",
                    {{Status::kConnecting, false, "Connecting...", false, true},
                     {Status::kConnected, false, "Connecting...", false, true},
                     {Status::kEnded, false, "Connecting...", false, true},
                     {Status::kConnecting, false, "Connecting...", false, true}}},
        OverlayCase{"AskingToShareKeepsThePicture",
                    {{Status::kConnected, true, nullptr, true, false},
                     {Status::kAwaitingInteractiveAuth, false, "Asking to share screen...", true, false}}}),
    [](const auto& info) { return info.param.name; });

// Both statuses are set without processing events, so the kConnecting report is still queued when
// the frame arrives. Once it runs, it is out of date: acting on it would hide a picture already
// shown, start the spinner and clear bitmapReady.
TEST_F(RDWindowQtTest, APictureShownBeforeTheConnectingReportRunsStaysShown) {
    window->show();
    session->control->status.Set(Status::kConnecting);
    session->control->status.Set(Status::kConnected);
    DeliverFrame({64, 48}, kRed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->renderer->GetWidget()->isVisible());
    EXPECT_FALSE(window->spinner->isSpinning());
    EXPECT_TRUE(window->bitmapReady);
}

// The status is set before the binding and no events run in between, so the binding itself has to
// pick up the current status and not wait for the next change.
TEST_F(RDWindowQtTest, BindingAppliesTheStatusAndMarksTheRecord) {
    session->control->status.Set(Status::kConnecting);
    BindWindow();
    EXPECT_EQ(window->statusLabel()->text(), "Connecting...");
    EXPECT_EQ(session->contact->GetInt("ServerConnectionStatusNonPersisted"), 2);
    // The fixture's window was bound before this test began, so BindWindow is a repeated binding
    // and the total stands at 2.
    EXPECT_EQ(session->protocolInitializations, 2);
}

TEST_F(RDWindowQtTest, RegistersItsConsumerNameWhileShown) {
    char expected[64];
    // The name is the prefix plus the window's address in hex, which keeps windows that exist
    // together apart. The prefix has 11 characters and a 64-bit address at most 16 digits, so with
    // the terminator 28 of the 64 bytes suffice.
    snprintf(expected, sizeof expected, "rdwindowqt@%lx", reinterpret_cast<unsigned long>(window.get()));
    EXPECT_EQ(window->consumerName(), expected);
    auto& monitor = session->control->suspensionMonitor;
    EXPECT_EQ(monitor.GetMaxFps(), 0u);
    window->show();
    // The window counts as a consumer from show to hide. With no consumer the monitor answers 0; a
    // shown window raises that to 1000, and hiding it brings back 0.
    EXPECT_EQ(monitor.GetMaxFps(), 1000u);
    window->hide();
    EXPECT_EQ(monitor.GetMaxFps(), 0u);
}

TEST_F(RDWindowQtTest, AnEmptySessionDropsTheBindingAndTheConsumer) {
    window->show();
    window->SetSession(&gui, nullptr, nullptr, nullptr);
    // The window is still visible here, so the consumer has to leave with the binding and not wait
    // for the next hide.
    EXPECT_EQ(session->control->suspensionMonitor.GetMaxFps(), 0u);
    SetStatus(Status::kConnecting);
    // "Status" is the label's text before a status has been written to it. Had the window still
    // followed the session, it would now read "Connecting...".
    EXPECT_EQ(window->statusLabel()->text(), "Status");

    // Another session: only the new one is followed.
    session->control->status.Set(Status::kConnected);
    // The first session was put back to kConnected beforehand; left at kConnecting, binding it
    // again would write "Connecting..." and the last check could not tell which session caused it.
    auto other = std::make_shared<testing::FakeWindowSession>(log, &gui);
    window->SetSession(&gui, other->contact, other->control, other);
    window->SetSession(&gui, session->contact, session->control, session);
    EXPECT_EQ(other->control->suspensionMonitor.GetMaxFps(), 0u);
    // The window has stayed visible through both switches, so it registers with the new session
    // during the binding, without another show.
    EXPECT_EQ(session->control->suspensionMonitor.GetMaxFps(), 1000u);
    other->control->status.Set(Status::kConnecting);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->statusLabel()->text(), "Status");
}

// The frame is 16:9, so letter-boxing it to a width of 800 would give a height of 450. As the
// session is not connected, the widget takes the whole 600 less the menu bar.
TEST_F(RDWindowQtTest, ThePictureFillsTheAreaBelowTheMenuBarUntilConnected) {
    window->resize(800, 600);
    window->show();
    DeliverFrame({1600, 900}, kRed);
    EXPECT_EQ(window->renderer->GetWidget()->geometry(), QRect(0, 0, 800, 600 - window->menuBar()->height()));
}

TEST_F(RDWindowQtTest, StatusBarTextShowsAsRichText) {
    window->resize(800, 600);
    window->show();
    window->SetStatusBarText("a <b c>\nd");
    // The search stops at the window's own children, so labels deeper inside the central widget
    // are not picked up by mistake.
    const auto* label = window->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // Text in angle brackets turns red and loses its brackets, spaces become non-breaking, and the
    // line break becomes a tag, since rich text would otherwise collapse both.
    EXPECT_EQ(label->text(), "a&nbsp;<font color=\"red\">b&nbsp;c</font><br/>d");
    // The label keeps 40 pixels from the right edge and 100 from the bottom, measured from its own
    // far corner, so a longer text grows to the left and upwards.
    EXPECT_EQ(label->pos(), QPoint(800 - label->sizeHint().width() - 40, 600 - label->sizeHint().height() - 100));
}

TEST_F(RDWindowQtTest, RemoteCursorTakesThePointerImageAtItsScale) {
    std::vector<uint8_t> pixels(40 * 24 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Bytes run blue, green, red, alpha. The pixel read back below therefore has red 0x80,
        // green 0x40 and blue 0x20; swapped channels would show there.
        pixels[i] = 0x20;  // a premultiplied, opaque colour
        pixels[i + 1] = 0x40;
        pixels[i + 2] = 0x80;
        pixels[i + 3] = 0xFF;
    }
    auto pointer = RDPointer::Create({40, 24}, {10, 6}, 2.0, pixels);
    ASSERT_NE(pointer, nullptr);
    pointer->image.scale = 2.0f;
    session->pointers["arrow"] = pointer;

    session->events().pointerSelected("arrow");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->cursor().pixmap().isNull(); }));
    const QCursor cursor = window->cursor();
    // The hot spot is given in image pixels and Qt wants it in logical ones: (10, 6) at scale 2
    // becomes (5, 3). The image keeps its 40 by 24 pixels and carries the ratio 2, so it covers 20
    // by 12 on screen.
    EXPECT_EQ(cursor.hotSpot(), QPoint(5, 3));
    const QImage image = cursor.pixmap().toImage();
    EXPECT_EQ(image.size(), QSize(40, 24));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(image.pixel(7, 7), qRgba(0x80, 0x40, 0x20, 0xFF));

    // An id with no known pointer leaves the cursor alone. The equal cache key shows that the very
    // same pixmap is still in use, not a copy made again.
    window->SetRemoteCursor("unknown");
    EXPECT_EQ(window->cursor().hotSpot(), QPoint(5, 3));
    EXPECT_EQ(window->cursor().pixmap().cacheKey(), cursor.pixmap().cacheKey());
}

TEST_F(RDWindowQtTest, TheFullscreenActionWaitsForThePicture) {
    const auto sink = std::make_shared<testing::CaptureSink>();
    logger->SetSinks({sink});
    // Opens the component's log down to debug before the action runs, so that the sink can catch
    // the message checked at the end.
    logger->SetLevelRules({LevelRule("rwin", "debug")});
    std::vector<bool> changes;
    window->FullscreenChanged.connect([&](bool on) { changes.push_back(on); });
    window->show();
    window->on_actionFullscreen_triggered();
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(sink->HasText("Fullscreen action triggered but bitmap buffer is not initialized"));
}

// There is little to expect here: the test passes if nothing touches the destroyed window. Reports
// may be queued, or just being emitted, when the window goes, and neither kind may run a handler
// afterwards.
TEST_F(RDWindowQtTest, SessionSignalsFromAnotherThreadAfterTheWindowIsGoneRunNothing) {
    session->pointers["arrow"] = RDPointer::Create({4, 4}, {0, 0}, 1.0);
    constexpr int kEmissions = 3000;
    std::atomic<int> emitted{0};
    std::thread emitter([&] {
        for (int i = 0; i < kEmissions; ++i) {
            // Even turns set kConnected and odd ones kConnecting, so the value keeps changing and
            // the window keeps getting reports.
            session->control->status.Set(i % 2 ? Status::kConnecting : Status::kConnected);
            session->control->windowPerMonitor.Set(i % 2);
            session->events().pointerSelected("arrow");
            emitted = i + 1;
        }
    });
    // Some handlers run, then the window goes while the thread still emits.
    ASSERT_TRUE(ProcessEventsUntil([&] { return emitted > kEmissions / 10; }));
    // More than 300 of the 3000 rounds are done by now. The join comes before the last
    // processEvents, so that everything the thread queued is there to be run.
    window.reset();
    emitter.join();
    QCoreApplication::processEvents();
}

// The move, with the settling task on a runner the test drives.
class RDWindowQtMoveTest : public RDWindowQtTest {
protected:
    // Binds the session again with a runner on a manual clock, which holds the settling task back
    // until a test advances the time. The count returns to 0 at the end because placing and
    // showing the window may report geometry changes of their own.
    RDWindowQtMoveTest() {
        window->SetSession(&settle, session->contact, session->control, session);
        window->GeometryChanged.connect([this] { ++geometryChanges; });
        window->setGeometry(100, 100, 400, 300);
        window->show();
        ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); });
        geometryChanges = 0;
    }

    // Declared before the runner, whose initializer uses it; members are built in the order of
    // declaration.
    testing::ManualClock clock;
    testing::ManualThreadRunner settle{clock};
    int geometryChanges = 0;
};

// Between the start of the move and its settling, size changes are intermediate and stay
// unreported; one report follows once the window is at rest. After that, an ordinary resize is
// reported directly again.
TEST_F(RDWindowQtMoveTest, AResizeDuringTheMoveReportsNothingAndTheEndOnce) {
    const QRect target(150, 120, 500, 350);
    window->MoveAndSizeWindow(target, false);
    auto* animation = window->findChild<QPropertyAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 350);
    EXPECT_TRUE(window->centralWidget()->isHidden());
    // The animation runs in real time while the manual clock stands still, so the settling task
    // cannot come due during this wait.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->geometry() == target; }));
    window->resize(520, 360);
    QCoreApplication::processEvents();
    EXPECT_EQ(geometryChanges, 0);

    // The task is due at 750 ms: nothing at 749, then the report and the central widget's return
    // on the last millisecond.
    settle.RunFor(clock, TimeVal::FromMilliseconds(749));
    EXPECT_EQ(geometryChanges, 0);
    settle.RunFor(clock, TimeVal::FromMilliseconds(1));
    EXPECT_EQ(geometryChanges, 1);
    EXPECT_FALSE(window->centralWidget()->isHidden());
    window->resize(540, 380);
    QCoreApplication::processEvents();
    EXPECT_EQ(geometryChanges, 2);
}

TEST_F(RDWindowQtMoveTest, AWindowDestroyedDuringTheMoveRunsNoTask) {
    window->MoveAndSizeWindow(QRect(150, 120, 500, 350), true);
    window.reset();
    // Runs past the 750 ms at which the move would settle. The runner outlives the window here, so
    // a task left behind would reach a destroyed window.
    settle.RunFor(clock, TimeVal::FromMilliseconds(1000));
    EXPECT_FALSE(settle.NextDelay().has_value());
}

// The key path, with synthetic key events: each row one key, the window's
// picture state and what reached the key mapper and the session.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool release;
    bool autoRepeat;
    bool frameShown;
    bool disconnectEnabled;
    // What came out at the key mapper's recorder. Empty means the key was dropped, used by the
    // window, or sent past the mapper.
    std::vector<KeyMapper::KeyEvent> mapped;
    // Keys that went straight to the session, each with its code and a direction: in the Caps Lock
    // rows 2 goes with the press and 1 with the release.
    std::vector<std::pair<int32_t, int32_t>> sent;
    int disconnects;
};

class RDWindowQtKeyTest : public RDWindowQtTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RDWindowQtKeyTest, TakesTheKeyPath) {
    const KeyCase& row = GetParam();
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    if (row.frameShown) DeliverFrame({64, 48}, kRed);
    // A shortcut of a plain key, which the key mapper passes as it is.
    auto* disconnect = window->findChild<QAction*>("actionDisconnect");
    // F9 is used because it needs no modifier, so the row sees one key event and no modifier keys
    // in the mapper.
    disconnect->setShortcut(QKeySequence(Qt::Key_F9));
    disconnect->setEnabled(row.disconnectEnabled);
    int disconnects = 0;
    window->DisconnectRequested.connect([&] { ++disconnects; });

    QKeyEvent key(row.release ? QEvent::KeyRelease : QEvent::KeyPress, row.key, row.modifiers, row.text,
                  row.autoRepeat);
    // Sending the event directly skips Qt's own shortcut handling, so the action can be triggered
    // only by the window's search through its menus.
    QApplication::sendEvent(window.get(), &key);
    std::vector<KeyMapper::KeyEvent> mapped;
    // Keeps the code and the direction, and sets the other fields to fixed values so that they
    // cannot make a row differ.
    for (const auto& event : recorder.TakeKeys()) mapped.push_back({event.rdk, 0, event.down, -1});
    EXPECT_EQ(mapped, row.mapped);
    EXPECT_EQ(session->keys, row.sent);
    EXPECT_EQ(disconnects, row.disconnects);
}

const auto kPress = false;
const auto kRelease = true;

// A key meets several tests: without a frame nothing goes out, an enabled shortcut uses the key
// up, and Caps Lock goes around the mapper. What is left reaches the mapper. A held key gives
// repeated presses, which are passed on, while its repeated releases are dropped, so the remote
// computer sees one long press.
INSTANTIATE_TEST_SUITE_P(
    Table, RDWindowQtKeyTest,
    ::testing::Values(
        KeyCase{"ALetter", Qt::Key_A, Qt::NoModifier, "a", kPress, false, true, true, {testing::KeyDown('a')}, {}, 0},
        KeyCase{"BeforeTheFirstFrame", Qt::Key_A, Qt::NoModifier, "a", kPress, false, false, true, {}, {}, 0},
        KeyCase{"AnEnabledShortcutTriggersItsAction", Qt::Key_F9, Qt::NoModifier, "", kPress, false, true, true, {}, {},
                1},
        KeyCase{"ADisabledShortcutLeavesTheKey", Qt::Key_F9, Qt::NoModifier, "", kPress, false, true, false,
                {testing::KeyDown(0x200FFC6)}, {}, 0},
        KeyCase{"CapsLockDown", Qt::Key_CapsLock, Qt::NoModifier, "", kPress, false, true, true, {},
                {{0x200FFE5, 2}}, 0},
        KeyCase{"CapsLockUp", Qt::Key_CapsLock, Qt::NoModifier, "", kRelease, false, true, true, {},
                {{0x200FFE5, 1}}, 0},
        KeyCase{"ARepeatedPressGoesAgain", Qt::Key_A, Qt::NoModifier, "a", kPress, true, true, true,
                {testing::KeyDown('a')}, {}, 0},
        KeyCase{"ARepeatedReleaseIsDropped", Qt::Key_A, Qt::NoModifier, "a", kRelease, true, true, true, {}, {}, 0},
        // No keysym of ours and no text: nothing to send.
        KeyCase{"AKeyWithoutARemoteCodeIsDropped", Qt::Key_MediaPlay, Qt::NoModifier, "", kPress, false, true, true,
                {}, {}, 0},
        KeyCase{"AnUnknownKeyIsLeftToTheToolkit", Qt::Key_unknown, Qt::NoModifier, "", kPress, false, true, true, {},
                {}, 0}),
    [](const auto& info) { return info.param.name; });

// Whether a key is the window's own (and so worth a keyboard grab): each row
// the window's state, the key and the answer.
struct ShortcutCase {
    const char* name;
    bool windowsShortcuts;
    bool frameShown;
    // Key mappings count just while the session is connected; the enabled menu shortcut is claimed
    // without it.
    bool connected;
    bool disconnectEnabled;  // its shortcut is F9
    bool conversionsOn;      // the profile maps Alt+A
    bool conversionUnderWay;  // a conversion of Alt is matched
    int key;
    Qt::KeyboardModifiers modifiers;
    bool claimed;
};

class RDWindowQtShortcutTest : public RDWindowQtTest, public ::testing::WithParamInterface<ShortcutCase> {};

// Asks the question without sending the key, so nothing is triggered or typed. The Alt+A mapping
// is added in all rows, which leaves the conversions flag, the connection and the pressed
// modifiers to decide whether it applies.
TEST_P(RDWindowQtShortcutTest, AnswersWhetherTheKeyIsTheWindows) {
    const ShortcutCase& row = GetParam();
    if (row.frameShown) DeliverFrame({64, 48}, kRed);
    window->SetWindowsShortcuts(row.windowsShortcuts);
    session->connected = row.connected;
    auto* disconnect = window->findChild<QAction*>("actionDisconnect");
    disconnect->setShortcut(QKeySequence(Qt::Key_F9));
    disconnect->setEnabled(row.disconnectEnabled);
    auto& mappings = *session->profile.mutable_keyboard_mappings();
    mappings.set_conversions_enabled(row.conversionsOn);
    auto& altA = *mappings.add_mappings();
    altA.set_enabled(true);
    altA.set_from_modifiers(4);  // Alt
    altA.set_from_key('a');
    if (row.conversionUnderWay) {
        KeyMapper& mapper = *session->control->keyMapper;
        mapper.AddExtension(std::make_unique<KeyConvertExt>(KeyConvertExt::Settings{.fromGroupModifiers = 4}));
        // Pressing Alt after the extension is in place leaves its conversion half done. The window
        // must then claim even Tab, which has no mapping, because the next key may belong to the
        // conversion.
        mapper.ProcessLocalKeys({testing::KeyDown(keys::rdk::Alt_L)});
    }

    const QKeyEvent key(QEvent::KeyPress, row.key, row.modifiers, row.key == Qt::Key_A ? "a" : "");
    EXPECT_EQ(window->HandleShortcut(&key), row.claimed);
}

constexpr auto kAlt = Qt::AltModifier;

// Neighbouring rows differ in one condition where possible. Modifiers must match exactly: Alt+A is
// claimed, Ctrl+Alt+A is not. The last row repeats the Alt+Tab of the row before without the
// conversion, and the key is left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, RDWindowQtShortcutTest,
    ::testing::Values(
        ShortcutCase{"ShortcutsEnabled", true, true, false, false, false, false, Qt::Key_A, Qt::NoModifier, true},
        ShortcutCase{"ShortcutsEnabledBeforeThePicture", true, false, false, false, false, false, Qt::Key_A,
                     Qt::NoModifier, false},
        ShortcutCase{"AnEnabledMenuShortcut", false, true, false, true, false, false, Qt::Key_F9, Qt::NoModifier, true},
        ShortcutCase{"ADisabledMenuShortcut", false, true, false, false, false, false, Qt::Key_F9, Qt::NoModifier,
                     false},
        ShortcutCase{"AMappingWithItsModifiers", false, true, true, false, true, false, Qt::Key_A, kAlt, true},
        ShortcutCase{"AMappingWithOtherModifiers", false, true, true, false, true, false, Qt::Key_A,
                     kAlt | Qt::ControlModifier, false},
        ShortcutCase{"AMappingWithConversionsOff", false, true, true, false, false, false, Qt::Key_A, kAlt, false},
        ShortcutCase{"AMappingWhileNotConnected", false, true, false, false, true, false, Qt::Key_A, kAlt, false},
        ShortcutCase{"AConversionUnderWay", false, true, true, false, false, true, Qt::Key_Tab, kAlt, true},
        ShortcutCase{"None", false, true, true, false, false, false, Qt::Key_Tab, kAlt, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(RDWindowQtTest, CapsLockSendsTheLocalLockState) {
    DeliverFrame({64, 48}, kRed);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_CapsLock, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    // The lock state goes out with the press; the release adds no second one, so the count stays
    // at 1.
    EXPECT_EQ(session->capsLockStates.size(), 1u);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &release);
    EXPECT_EQ(session->capsLockStates.size(), 1u);
}

TEST_F(RDWindowQtTest, TheWheelGoesToTheSessionOnceThePictureShows) {
    window->resize(400, 300);
    window->show();
    // The event carries both a local and a global position. The global one, taken from the
    // picture's widget, is what is mapped to remote pixels below.
    const QPointF inside = window->renderer->GetWidget()->mapToGlobal(QPoint(10, 10));
    QWheelEvent early(QPointF(10, 10), inside, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &early);
    EXPECT_TRUE(session->mouse.empty());

    DeliverFrame({400, 300}, kRed);
    QWheelEvent turn(QPointF(10, 10), inside, QPoint(), QPoint(120, -40), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &turn);
    // One turn with both axes set becomes three session events, 0x2C0 once and 0x280 twice. The
    // turn before the first frame left nothing behind that could add to them.
    ASSERT_EQ(session->mouse.size(), 3u);
    EXPECT_EQ(session->mouse[0].second, 0x2C0u);
    EXPECT_EQ(session->mouse[1].second, 0x280u);
    EXPECT_EQ(session->mouse[2].second, 0x280u);
    EXPECT_EQ(session->mouse[0].first, window->renderer->MapToRemote(inside));
}

// Text still being composed is typed at once. On commit it is taken back with a Backspace and the
// final text is typed. The emoji is two UTF-16 units but one code point, so it goes out as one key
// and needs one Backspace, not two.
TEST_F(RDWindowQtTest, InputMethodTextIsTypedPastTheKeyMapper) {
    QInputMethodEvent composing(QString::fromUtf8("😀"), {});
    QApplication::sendEvent(window.get(), &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8("😀"));
    QApplication::sendEvent(window.get(), &committed);
    EXPECT_EQ(session->keys,
              (std::vector<std::pair<int32_t, int32_t>>{{0x1F600, 3}, {0x200FF08, 3}, {0x1F600, 3}}));
}

TEST_F(RDWindowQtTest, ThePasswordIsTypedThroughTheKeyMapper) {
    testing::KeyMapperRecorder recorder(*session->control->keyMapper);
    session->contact->SetSecureString("Password", "pä", false);
    window->on_actionSendPasswordViaKeyboard_triggered();
    std::vector<int32_t> pressed;
    for (const auto& event : recorder.TakeKeys()) {
        if (event.down) pressed.push_back(event.rdk);
    }
    // The "ä" is two bytes in UTF-8 but must arrive as the single code 0xE4. A Return follows the
    // text. Releases were filtered out above, so the list shows the order of typing.
    EXPECT_EQ(pressed, (std::vector<int32_t>{'p', 0xE4, 0x200FF0D}));
}

TEST_F(RDWindowQtTest, MouseInputLeavesAsTheWindowsSignal) {
    window->resize(400, 300);
    window->show();
    std::vector<std::pair<Qt::MouseButton, RDWindowQt::MouseState>> events;
    window->MouseEvent.connect([&](QPointF, Qt::MouseButton button, RDWindowQt::MouseState state, RDDirectionalInfo pen) {
        // Type 0 marks plain mouse input: the signal carries pen data as well, and a mouse must
        // not look like a pen.
        EXPECT_EQ(pen.type, 0);
        events.emplace_back(button, state);
    });
    QWidget* const picture = window->renderer->GetWidget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), picture->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // No frame has been delivered, yet press and release are both reported. Unlike the wheel, the
    // buttons leave as a signal, and it is up to the listener what to do with them before a
    // picture exists.
    QApplication::sendEvent(window.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), picture->mapToGlobal(QPoint(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &release);
    EXPECT_EQ(events, (std::vector<std::pair<Qt::MouseButton, RDWindowQt::MouseState>>{
                          {Qt::LeftButton, RDWindowQt::MouseState::kPressed},
                          {Qt::LeftButton, RDWindowQt::MouseState::kReleased}}));
}

}  // namespace
}  // namespace vopa
