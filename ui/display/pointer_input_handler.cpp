/*
 * Filters tablet events and passes them to PenEvent's subscribers as an RDDirectionalInfo with a
 * position and a state. Three members carry over between events: whether the tip was down, whether
 * the pen has just come into range, and where it last was. Proximity handling sets the second and
 * uses up the third, while HandleTabletEvent does the reverse. The subscriber's answer travels
 * back through Emit and decides whether the toolkit still gets the event.
 */
#include "ui/display/pointer_input_handler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTabletEvent>
#include <QWidget>

#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"

namespace vopa {
namespace {

// Serves twice: as the type of each record and as the pointerType of the first one in range.
constexpr int32_t kPen = 1;
constexpr int32_t kEnteringRange = 1;
constexpr int32_t kLeavingRange = 2;
constexpr int32_t kTipOrFirstButton = 0x1;
constexpr int32_t kBarrelButton = 0x2;
constexpr double kQuarterTurnDegrees = 90.0;

// An eraser is passed on just as a pen is; other pointer types stay with the toolkit.
bool IsPen(const QTabletEvent& event) {
    return event.pointerType() == QTabletEvent::Pen || event.pointerType() == QTabletEvent::Eraser;
}

RDDirectionalInfo PenInfo() {
    RDDirectionalInfo info;
    info.type = kPen;
    info.deviceId = 0;
    return info;
}

}  // namespace

PointerInputHandler::PointerInputHandler(const std::shared_ptr<LogComponent>& parentLog, QWidget* picture,
                                         std::function<bool()> forwarding)
    : log_(parentLog->CreateChild("win.pt_ev")),
      picture_(picture),
      forwarding_(std::move(forwarding)) {
    picture->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

// Qt takes a destroyed object out of the filter lists itself, so nothing is removed here.
PointerInputHandler::~PointerInputHandler() = default;

bool PointerInputHandler::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::TabletEnterProximity:
        case QEvent::TabletLeaveProximity:
            // A filter on the application sees other objects' events too, so `watched` is checked.
            // `forwarding_` is asked anew for each event, so a change counts from the next one.
            if (watched == QCoreApplication::instance() && forwarding_()) {
                HandleProximity(event->type() == QEvent::TabletEnterProximity);
            }
            return false;
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: {
            if (watched != picture_ || !forwarding_()) return false;
            auto& tablet = static_cast<QTabletEvent&>(*event);
            // IsPen comes first, so that another device does not touch the state kept for the pen.
            if (!IsPen(tablet) || !HandleTabletEvent(tablet)) return false;
            tablet.accept();
            return true;
        }
        default:
            return false;
    }
}

bool PointerInputHandler::HandleTabletEvent(const QTabletEvent& event) {
    VOPA_LOG_DEBUG(log_, "Tablet event {}: pos ({}, {}) buttons {:#x} pressure {} tilt ({}, {}) rotation {}",
                   static_cast<int>(event.type()), event.globalPosF().x(), event.globalPosF().y(),
                   static_cast<int>(event.buttons()), event.pressure(), event.xTilt(), event.yTilt(),
                   event.rotation());
    RDDirectionalInfo info = PenInfo();
    info.pressure = event.pressure();
    info.rotation = event.rotation();
    // Degrees become fractions of a quarter turn, and y changes its sign: tilts of 45 and 30 give
    // 0.5 and about -0.33.
    info.tilt = {event.xTilt() / kQuarterTurnDegrees, -(event.yTilt() / kQuarterTurnDegrees)};
    info.buttonMask = 0;
    if (event.buttons() & Qt::LeftButton) info.buttonMask |= kTipOrFirstButton;
    // Right and middle share one bit: the tip with either or both gives 0x3.
    if (event.buttons() & (Qt::RightButton | Qt::MiddleButton)) info.buttonMask |= kBarrelButton;
    if (entering_) {
        info.proximity = kEnteringRange;
        info.pointerType = kPen;
        entering_ = false;
    }

    // Only the tip's contact presses and releases; the barrel buttons ride
    // along in the mask.
    const bool down = (event.buttons() & Qt::LeftButton) != 0;
    // Press and release come from comparing the tip with `down_`, not from the event's type.
    // Buttons going from left to left and right, then to right alone, give pressed, moved and
    // released, with masks 0x1, 0x3 and 0x2.
    auto state = RDWindowQt::MouseState::kMoved;
    Qt::MouseButton button = Qt::NoButton;
    if (down != down_) {
        state = down ? RDWindowQt::MouseState::kPressed : RDWindowQt::MouseState::kReleased;
        button = down ? Qt::LeftButton : Qt::NoButton;
        down_ = down;
    }
    // Kept for HandleProximity, which is given no position of its own.
    lastPosition_ = event.globalPosF();
    return Emit(event.globalPosF(), button, state, info);
}

// Entering is only noted here and told with the next pen event, which has a position. Leaving is
// sent at once, from the last known place.
void PointerInputHandler::HandleProximity(bool entering) {
    VOPA_LOG_DEBUG(log_, "Tablet {} proximity", entering ? "entered" : "left");
    if (entering) {
        entering_ = true;
        return;
    }
    entering_ = false;
    // The pen sent no event over the picture since it came into range, so there is no place to
    // report and no entry to take back.
    if (!lastPosition_) return;
    RDDirectionalInfo info = PenInfo();
    info.buttonMask = 0;
    info.proximity = kLeavingRange;
    // The exchange empties the position, so a second leave in a row sends nothing.
    Emit(*std::exchange(lastPosition_, std::nullopt), Qt::NoButton, RDWindowQt::MouseState::kMoved, info);
}

bool PointerInputHandler::Emit(QPointF global, Qt::MouseButton button, RDWindowQt::MouseState state,
                               const RDDirectionalInfo& info) {
    // Stays false when there is no subscriber, which leaves the event to the toolkit.
    bool handled = false;
    PenEvent(global, button, state, info, handled);
    return handled;
}

}  // namespace vopa
