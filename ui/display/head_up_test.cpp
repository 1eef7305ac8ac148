// The head-up display and menu on a display window showing a plain picture.
#include <QAbstractAnimation>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "ui/display/head_up_display.h"
#include "ui/display/head_up_menu.h"
#include "ui/display/testing/bound_window.h"
#include "ui/icons/icon_font.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using testing::ProcessEventsUntil;

// Gives each test a connected session and an 800 x 600 window that is on screen with one plain
// picture in it, so that geometry and pixels can be checked against known values.
class HeadUpTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    HeadUpTest() {
        session->connected = true;
        window->resize(800, 600);
        // One even, opaque grey, so that a pixel which differs from 200 shows something drawn over
        // the picture.
        DeliverFrame({800, 580}, {{200, 200, 200, 255}});
        window->show();
        // show() may return before the platform has exposed the window, so events are processed
        // until it has.
        ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); });
    }
};

TEST_F(HeadUpTest, TheNoticeIsAHalfTransparentPanelWithWhiteTextAtAFifthOfTheHeight) {
    HeadUpDisplay& hud = *window->headUpDisplay();
    EXPECT_TRUE(hud.isHidden());
    hud.ShowMessage("Windows Shortcuts Enabled");
    ASSERT_TRUE(hud.isVisible());
    const QRect panel = hud.geometry();
    // One pixel of tolerance, since both the placement and QRect::center() round to whole pixels.
    EXPECT_NEAR(panel.center().x(), window->width() / 2, 1);
    EXPECT_NEAR(panel.center().y(), window->height() / 5, 1);

    const auto* message = hud.findChild<QLabel*>("message");
    ASSERT_NE(message, nullptr);
    // In window coordinates, to match the panel's rectangle and the pixels read from the
    // screenshot.
    const QRect label(hud.mapTo(window.get(), message->pos()), message->size());

    const QImage shot = Screenshot();
    // The margin inside the label: the panel over the picture, no text.
    const QColor margin = shot.pixelColor(label.left() + 4, label.center().y());
    // Black at half opacity over the picture's 200 gives 200 / 2 = 100; the tolerance of 8 leaves
    // room for rounding.
    for (const int channel : {margin.red(), margin.green(), margin.blue()}) EXPECT_NEAR(channel, 100, 8);
    int white = 0;
    for (int x = panel.left(); x <= panel.right(); ++x) {
        // Counts only pure white. The smoothed edges of the letters blend with the panel and don't
        // match.
        for (int y = panel.top(); y <= panel.bottom(); ++y) white += shot.pixelColor(x, y) == QColor(Qt::white);
    }
    // A low bound that proves text was drawn without tying the test to the exact shapes of a font.
    EXPECT_GT(white, 50);
    // Outside the panel the picture is untouched.
    EXPECT_EQ(shot.pixelColor(panel.left() - 5, panel.center().y()), QColor(200, 200, 200));

    EXPECT_TRUE(hud.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(hud.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(message->font().pointSize(), 18);
    EXPECT_TRUE(message->font().bold());

    hud.HideMessage("Windows Shortcuts Enabled");
    EXPECT_TRUE(hud.isHidden());
}

TEST_F(HeadUpTest, TheNoticeFollowsTheWindowsActivation) {
    HeadUpDisplay& hud = *window->headUpDisplay();
    hud.ShowMessage("a");
    // Emitted by hand, so the test doesn't depend on a window manager giving or taking the
    // activation.
    Q_EMIT window->WindowActiveStateChanged(false);
    EXPECT_TRUE(hud.isHidden());
    Q_EMIT window->WindowActiveStateChanged(true);
    EXPECT_TRUE(hud.isVisible());
    // The real timer ends it.
    EXPECT_TRUE(ProcessEventsUntil([&] { return hud.isHidden(); }));
    // The notice has ended by now, so activation has nothing to bring back.
    Q_EMIT window->WindowActiveStateChanged(true);
    EXPECT_TRUE(hud.isHidden());
}

TEST_F(HeadUpTest, TheMenuHasItsButtonsWithGlyphsAndToolTips) {
    HeadUpMenu& menu = *window->headUpMenu();
    EXPECT_TRUE(menu.isHidden());
    // Found in child order, which is the order in which the menu creates them: index 0 is Exit
    // Fullscreen, 2 is Switch Display and 3 is Disconnect. The other tests count on these indexes
    // too.
    const auto buttons = menu.findChildren<QPushButton*>();
    // Has to stop the test on failure, because the loop and the checks below index the list.
    ASSERT_EQ(buttons.size(), 4);
    const std::vector<std::pair<char16_t, QString>> expected = {
        {0xF0B2, "Exit Fullscreen"}, {0xF11C, "Remote Menu"}, {0xF108, "Switch Display"}, {0xF00D, "Disconnect"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->text(), QString(QChar(expected[i].first)));
        EXPECT_EQ(buttons[i]->toolTip(), expected[i].second);
        EXPECT_EQ(buttons[i]->size(), QSize(40, 40));
        EXPECT_TRUE(buttons[i]->isFlat());
        EXPECT_EQ(buttons[i]->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(buttons[i]->font().family(), IconFont::Instance().family());
        EXPECT_EQ(buttons[i]->font().pixelSize(), 16);
    }
    // Three buttons while the displays menu is disabled: one remote monitor.
    auto* displays = window->menuBar()->findChild<QMenu*>("menuDisplays");
    ASSERT_NE(displays, nullptr);
    // Two monitors that differ in their ID alone, so only their number can change the menus.
    MonitorInfo first;
    first.ID = "m1";
    MonitorInfo second = first;
    second.ID = "m2";
    session->control->monitors.Set({{first}, {}});
    window->UpdateMenus();
    EXPECT_FALSE(displays->isEnabled());
    EXPECT_TRUE(buttons[2]->isHidden());
    // Measured rather than written out, so the check below holds for whatever margins the layout
    // has: a fourth button adds its 40 pixels.
    const int three = menu.width();
    session->control->monitors.Set({{first, second}, {}});
    window->UpdateMenus();
    EXPECT_TRUE(displays->isEnabled());
    EXPECT_FALSE(buttons[2]->isHidden());
    EXPECT_EQ(menu.width(), three + 40);
    // The bar has to be resized along with its buttons, or the size would still be that of three.
    EXPECT_EQ(menu.size(), menu.sizeHint());
}

TEST_F(HeadUpTest, EachButtonReportsItsClick) {
    HeadUpMenu& menu = *window->headUpMenu();
    // Brings the display button into view without setting up a second monitor.
    menu.SetDisplayChoiceShown(true);
    QStringList clicks;
    QObject::connect(&menu, &HeadUpMenu::ExitFullscreenClicked, [&] { clicks << "exit"; });
    QObject::connect(&menu, &HeadUpMenu::DisconnectClicked, [&] { clicks << "disconnect"; });
    QObject::connect(&menu, &HeadUpMenu::DisplayClicked, [&](QWidget* button) {
        // The signal hands over a plain QWidget; the cast holds because the menu emits it with its
        // own QPushButton. The tool tip then proves which button came along.
        clicks << "display " + static_cast<QPushButton*>(button)->toolTip();
    });
    const auto buttons = menu.findChildren<QPushButton*>();
    int disconnects = 0;
    // Follows the click one stage further: the window itself has to pass on the menu's Disconnect,
    // and exactly once.
    window->DisconnectRequested.connect([&] { ++disconnects; });
    // The display button pops up the window's display choices: close them.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    // Started before the clicks and repeating, so it can close a popup that opens during a click,
    // as soon as events are processed.
    closer.start(20);
    buttons[0]->click();
    buttons[2]->click();
    buttons[3]->click();
    EXPECT_EQ(clicks, QStringList({"exit", "display Switch Display", "disconnect"}));
    EXPECT_EQ(disconnects, 1);
}

TEST_F(HeadUpTest, TheMenuIsDrawnWithItsBackgroundAndBorder) {
    HeadUpMenu& menu = *window->headUpMenu();
    // Placed directly instead of slid in, so the bar lies fully inside the window and stands still
    // for the screenshot.
    menu.move(100, 100);
    menu.show();
    menu.raise();
    const QImage shot = Screenshot();
    const QRect bar = menu.geometry();
    // The border is 2 pixels wide, so an offset of 1 falls inside it. Both samples are taken
    // halfway along a side, away from the rounded corners.
    EXPECT_EQ(shot.pixelColor(bar.left() + 1, bar.center().y()), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(bar.center().x(), bar.top() + 1), QColor(Qt::white));
    // Between the glyphs of two buttons.
    EXPECT_EQ(shot.pixelColor(bar.left() + 42, bar.top() + 4), QColor(0x39, 0x42, 0x4b));
}

// Moves the animation's time by hand, so the positions don't depend on how fast the test runs.
TEST_F(HeadUpTest, SlidingInOvershootsThenSettlesAtTheTop) {
    HeadUpMenu& menu = *window->headUpMenu();
    menu.SlideIn();
    QPropertyAnimation& slide = menu.showAnimation();
    ASSERT_EQ(slide.state(), QAbstractAnimation::Running);
    EXPECT_EQ(slide.duration(), 500);
    EXPECT_EQ(slide.easingCurve().type(), QEasingCurve::OutElastic);
    const QRect hidden = menu.HiddenGeometry();
    EXPECT_EQ(hidden.bottom(), -3);
    EXPECT_EQ(hidden.x(), (window->width() - menu.width()) / 2);
    EXPECT_EQ(slide.startValue().toRect(), hidden);
    EXPECT_EQ(slide.endValue().toRect(), QRect((window->width() - menu.width()) / 2, 0, menu.width(), menu.height()));
    // SlideIn also sets the check on the exit button.
    EXPECT_TRUE(menu.findChildren<QPushButton*>()[0]->isChecked());

    // A second request during the run changes nothing.
    slide.setCurrentTime(100);
    const QRect during = menu.geometry();
    menu.SlideIn();
    // A restart would put the time back to 0, and a new start value would make the bar jump.
    EXPECT_EQ(slide.currentTime(), 100);
    EXPECT_EQ(slide.startValue().toRect(), hidden);
    EXPECT_EQ(menu.geometry(), during);

    bool overshot = false;
    // Samples every 10 ms because the overshoot lasts only part of the slide. The last sample
    // equals the duration and leaves the bar at its end value, y 0.
    for (int ms = 100; ms <= 500; ms += 10) {
        slide.setCurrentTime(ms);
        overshot |= menu.y() > 0;
    }
    EXPECT_TRUE(overshot);
    EXPECT_EQ(menu.y(), 0);
}

TEST_F(HeadUpTest, SlidingOutEasesAndThenHides) {
    HeadUpMenu& menu = *window->headUpMenu();
    menu.SlideIn();
    // Jumping to the full duration ends the slide at once. It has to be over, since SlideOut does
    // nothing while a slide runs.
    menu.showAnimation().setCurrentTime(500);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !menu.sliding(); }));
    menu.SlideOut();
    QPropertyAnimation& slide = menu.hideAnimation();
    EXPECT_EQ(slide.easingCurve().type(), QEasingCurve::InOutExpo);
    EXPECT_EQ(slide.duration(), 500);
    EXPECT_EQ(slide.endValue().toRect(), menu.HiddenGeometry());
    menu.SlideIn();  // ignored while it slides out
    EXPECT_EQ(menu.showAnimation().state(), QAbstractAnimation::Stopped);
    // Ends the slide, which only arms the short timer that hides the menu. The geometry can
    // therefore be read first, and the hiding needs events to be processed.
    slide.setCurrentTime(500);
    EXPECT_EQ(menu.geometry(), menu.HiddenGeometry());
    EXPECT_TRUE(ProcessEventsUntil([&] { return menu.isHidden(); }));
}

}  // namespace
}  // namespace vopa
