/*
 * Decides when the menu slides by timing how long the pointer rests. OnActivity starts or keeps a
 * rest, RestEnds tells the caller when to call OnRestTimer, and both can end in Check, which makes
 * the decision.
 */
#include "ui/display/fullscreen_dwell_rule.h"

#include <cmath>

namespace vopa {

FullscreenDwellRule::Action FullscreenDwellRule::OnActivity(TimeVal now, const Pointer& pointer, const Menu& menu,
                                                            bool fullscreen) {
    if (pointer.leftHeld) {
        restStart_.reset();
        return Action::kNothing;
    }
    if (menu.visible) return Check(pointer, menu, fullscreen);
    const QPoint moved = pointer.global - restPosition_;
    // Distance is measured from where the rest began, so slow drift adds up: at 1 px a step, the
    // third step restarts the rest.
    if (restStart_ && std::hypot(moved.x(), moved.y()) <= kStillDistance) return Action::kNothing;
    restStart_ = now;
    restPosition_ = pointer.global;
    return Action::kNothing;
}

FullscreenDwellRule::Action FullscreenDwellRule::OnRestTimer(TimeVal now, const Pointer& pointer, const Menu& menu,
                                                             bool fullscreen) {
    // RestEnds() has a value only while a rest is timed, so restStart_ must be tested first.
    if (!restStart_ || now < *RestEnds()) return Action::kNothing;
    return Check(pointer, menu, fullscreen);
}

std::optional<TimeVal> FullscreenDwellRule::RestEnds() const {
    if (!restStart_) return std::nullopt;
    return *restStart_ + TimeVal::FromMilliseconds(kRestMilliseconds);
}

FullscreenDwellRule::Action FullscreenDwellRule::Check(const Pointer& pointer, const Menu& menu, bool fullscreen) {
    // Cleared whatever the outcome, so one rest leads to at most one slide.
    restStart_.reset();
    if (!fullscreen || menu.sliding || pointer.leftHeld) return Action::kNothing;
    if (pointer.windowY <= kTopEdge && !menu.visible) return Action::kSlideIn;
    if (menu.visible && pointer.windowY > menu.bottom) return Action::kSlideOut;
    return Action::kNothing;
}

}  // namespace vopa
