/*
 * Checks which pen strokes leave the display window as MouseEvent signals, and in what form. Steps
 * are put in as the platform's tablet events, so they take Qt's whole route to a shown window; the
 * fixture records what comes out and the table compares it with an expected list. What the window
 * does not take as a pen returns as a mouse event made by Qt, marked by type 0 instead of 1. Such
 * mouse moves are left out of the record, because their number depends on where the pointer was
 * before.
 */
#include <QCoreApplication>
#include <QMenuBar>
#include <QTabletEvent>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/display/head_up_menu.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/testing/bound_window.h"
#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

using State = RDWindowQt::MouseState;
using testing::ProcessEventsUntil;

constexpr qint64 kPenId = 7;
// The pressure of an info that nobody filled in, as with a mouse, in contrast to 0 for a pen that
// hovers.
constexpr double kAbsent = RDDirectionalInfo::kAbsent;
const testing::PlaneSamples kGrey{{128, 128, 128, 255}};

// What left the window as its MouseEvent signal.
struct Seen {
    int32_t type;
    State state;
    Qt::MouseButton button;
    // Bit 1 is the tip's contact and bit 2 the barrel button; a mouse event has -1 here.
    int32_t buttonMask;
    // In the table 1 comes with the first event after the pen enters, 2 with its leaving, and 0
    // otherwise.
    int32_t proximity;
    int32_t pointerType;
    // Compared exactly, so the table keeps to values such as 0.5 and 0.75, which binary fractions
    // hold without rounding.
    double pressure;

    friend bool operator==(const Seen&, const Seen&) = default;
    // Lets a failed comparison print the events in words.
    friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
        return out << "{type " << seen.type << " state " << static_cast<int>(seen.state) << " button " << seen.button
                   << " mask " << seen.buttonMask << " proximity " << seen.proximity << " pointer " << seen.pointerType
                   << " pressure " << seen.pressure << "}";
    }
};

// One thing the tablet driver reports: the pen coming into range, going out
// of it, or a tablet event at a point of the picture (or over the menu bar).
struct PenStep {
    // The members below count only for kTablet; Run() does not read them when the pen enters or
    // leaves.
    enum class Kind { kEnter, kTablet, kLeave } kind;
    Qt::MouseButtons buttons = Qt::NoButton;
    double pressure = 0;
    bool overMenuBar = false;
};

PenStep Enter() { return {PenStep::Kind::kEnter}; }
PenStep Leave() { return {PenStep::Kind::kLeave}; }
// No button and no pressure: after a touch this is the step that lifts the pen.
PenStep Hover() { return {PenStep::Kind::kTablet}; }
PenStep Touch(double pressure, bool overMenuBar = false) {
    return {PenStep::Kind::kTablet, Qt::LeftButton, pressure, overMenuBar};
}
// The right button with zero pressure, so the tip does not touch.
PenStep Barrel() { return {PenStep::Kind::kTablet, Qt::RightButton}; }

class RDWindowPenTest : public ::testing::Test, protected testing::BoundWindow {
protected:
    RDWindowPenTest() {
        // As the X11 platform's own tablet support: mouse events of an
        // unhandled tablet event are Qt's to make.
        QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(false);
        window->resize(400, 300);
        window->show();
        // The steps are sent to the native window with screen coordinates, so it has to be on the
        // screen first.
        ProcessEventsUntil([&] { return window->windowHandle()->isExposed(); });
        DeliverFrame({400, 300}, kGrey);
        window->MouseEvent.connect([this](QPointF global, Qt::MouseButton button, State state, RDDirectionalInfo pen) {
            // Whether the toolkit moves its mouse first depends on where the
            // pointer was before: its presses and releases tell the strokes.
            if (pen.type == 0 && state == State::kMoved) return;
            // The three lists grow together: the same index in each belongs to the same signal.
            seen.push_back({pen.type, state, button, pen.buttonMask, pen.proximity, pen.pointerType, pen.pressure});
            infos.push_back(pen);
            positions.push_back(global);
        });
    }

    void Run(const PenStep& step) {
        switch (step.kind) {
            case PenStep::Kind::kEnter:
                QWindowSystemInterface::handleTabletEnterProximityEvent(QTabletEvent::Stylus, QTabletEvent::Pen, kPenId);
                break;
            case PenStep::Kind::kLeave:
                QWindowSystemInterface::handleTabletLeaveProximityEvent(QTabletEvent::Stylus, QTabletEvent::Pen, kPenId);
                break;
            case PenStep::Kind::kTablet: {
                QWidget* const picture = window->renderer->GetWidget();
                // Lands either on a fixed spot of the menu bar or at (20.25, 30.5) in the picture;
                // the fractions are what a pen can report and a mouse pixel cannot.
                const QPointF global = step.overMenuBar ? QPointF(window->menuBar()->mapToGlobal(QPoint(30, 5)))
                                                        : picture->mapToGlobal(QPoint(20, 30)) + QPointF(0.25, 0.5);
                Tablet(global, step.buttons, step.pressure, 0, 0, 0);
                break;
            }
        }
        // The platform interface queues what it is given, so a step takes effect once the loop has
        // run.
        QCoreApplication::processEvents();
    }

    void Tablet(QPointF global, Qt::MouseButtons buttons, double pressure, int xTilt, int yTilt, double rotation) {
        QWindow* const handle = window->windowHandle();
        // The local point is the global one less the window's origin: with the window at (100,
        // 50), the global point (120.25, 80.5) becomes (20.25, 30.5).
        QWindowSystemInterface::handleTabletEvent(handle, global - QPointF(handle->geometry().topLeft()), global,
                                                  QTabletEvent::Stylus, QTabletEvent::Pen, buttons, pressure, xTilt,
                                                  yTilt, 0, rotation, 0, kPenId);
        QCoreApplication::processEvents();
    }

    std::vector<Seen> seen;
    std::vector<RDDirectionalInfo> infos;
    std::vector<QPointF> positions;
};

struct PenCase {
    const char* name;
    bool stylusEnabled;
    bool headUpMenuShown;
    std::vector<PenStep> steps;
    std::vector<Seen> expected;
};

class RDWindowPenTableTest : public RDWindowPenTest, public ::testing::WithParamInterface<PenCase> {};

TEST_P(RDWindowPenTableTest, SendsEachStrokeOnce) {
    // The pen handler asks for this flag through a callback, so setting it on the finished window
    // is enough.
    window->stylusEnabled = GetParam().stylusEnabled;
    if (GetParam().headUpMenuShown) {
        // Away from the pen, which stays over the picture.
        HeadUpMenu* const menu = window->headUpMenu();
        menu->show();
        menu->move(window->width() - menu->width(), window->height() - menu->height());
    }
    for (const PenStep& step : GetParam().steps) Run(step);
    EXPECT_EQ(seen, GetParam().expected);
}

const Seen kPenMove{1, State::kMoved, Qt::NoButton, 0, 0, 0, 0};

// A stroke is told from the change of the contact: Touch(0.5) presses with mask 1, Touch(0.75) is
// a move with the mask still 1, and Hover() drops it to 0, which releases. The drag over the menu
// bar has four steps but three events: the step on the bar is not sent, and the next touch goes on
// as a move instead of a second press.
INSTANTIATE_TEST_SUITE_P(
    Table, RDWindowPenTableTest,
    ::testing::Values(
        PenCase{"TouchMoveLift",
                true,
                false,
                {Touch(0.5), Touch(0.75), Hover()},
                {{1, State::kPressed, Qt::LeftButton, 1, 0, 0, 0.5},
                 {1, State::kMoved, Qt::NoButton, 1, 0, 0, 0.75},
                 {1, State::kReleased, Qt::NoButton, 0, 0, 0, 0}}},
        PenCase{"InRangeThenOut",
                true,
                false,
                {Enter(), Hover(), Hover(), Leave()},
                {{1, State::kMoved, Qt::NoButton, 0, 1, 1, 0}, kPenMove, {1, State::kMoved, Qt::NoButton, 0, 2, 0, kAbsent}}},
        PenCase{"BarrelButtonWithoutContact",
                true,
                false,
                {Barrel(), Hover()},
                {{1, State::kMoved, Qt::NoButton, 2, 0, 0, 0}, kPenMove}},
        PenCase{"DraggedOverTheMenuBar",
                true,
                false,
                {Touch(0.5), Touch(0.5, true), Touch(0.5), Hover()},
                {{1, State::kPressed, Qt::LeftButton, 1, 0, 0, 0.5},
                 {1, State::kMoved, Qt::NoButton, 1, 0, 0, 0.5},
                 {1, State::kReleased, Qt::NoButton, 0, 0, 0, 0}}},
        // The toolkit's mouse path takes what is not sent as a pen.
        PenCase{"StylusOffIsAMouse",
                false,
                false,
                {Enter(), Touch(0.5), Hover(), Leave()},
                {{0, State::kPressed, Qt::LeftButton, -1, 0, 0, kAbsent},
                 {0, State::kReleased, Qt::LeftButton, -1, 0, 0, kAbsent}}},
        PenCase{"UnderTheHeadUpMenuIsAMouse",
                true,
                true,
                {Touch(0.5), Hover()},
                {{0, State::kPressed, Qt::LeftButton, -1, 0, 0, kAbsent},
                 {0, State::kReleased, Qt::LeftButton, -1, 0, 0, kAbsent}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RDWindowPenTest, TiltIsAFractionOfAQuarterTurnWithYInvertedAndRotationInDegrees) {
    const QPointF global = window->renderer->GetWidget()->mapToGlobal(QPoint(50, 40)) + QPointF(0.5, 0.25);
    Tablet(global, Qt::LeftButton, 0.3, 45, -30, 12.5);
    ASSERT_EQ(infos.size(), 1u);
    const RDDirectionalInfo& pen = infos[0];
    EXPECT_EQ(pen.type, 1);
    EXPECT_EQ(pen.deviceId, 0);
    EXPECT_DOUBLE_EQ(pen.tilt[0], 0.5);
    // The sign is turned, then divided by a quarter turn: -30 becomes 30 / 90, just as 45 becomes
    // 45 / 90 = 0.5 for x.
    EXPECT_DOUBLE_EQ(pen.tilt[1], 30.0 / 90.0);
    EXPECT_DOUBLE_EQ(pen.rotation, 12.5);
    EXPECT_NEAR(pen.pressure, 0.3, 1e-9);
    EXPECT_EQ(pen.tableLocation[0], kAbsent);
    EXPECT_EQ(pen.capabilityMask, -1);
    // The position keeps its fraction of a pixel on the whole way.
    EXPECT_EQ(positions[0], global);
}

}  // namespace
}  // namespace vopa
