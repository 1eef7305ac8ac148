/*
 * Ends a notice in two ways: Hide clears a flag, and live() compares a deadline with the clock
 * handed in.
 */
#include "ui/display/head_up_notice.h"

namespace vopa {

void HeadUpNotice::Show(const QString& text) {
    text_ = text;
    shown_ = true;
    // A new notice shows even in an inactive window.
    outOfSight_ = false;
    until_ = clock_() + TimeVal::FromMilliseconds(kLifetimeMilliseconds);
}

void HeadUpNotice::Hide(const QString& text) {
    if (text.isEmpty() || text == text_) shown_ = false;
}

void HeadUpNotice::SetWindowActive(bool active) { outOfSight_ = !active; }

bool HeadUpNotice::live() const { return shown_ && clock_() < until_; }

}  // namespace vopa
