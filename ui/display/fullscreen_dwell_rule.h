#pragma once

#include <QPoint>

#include <optional>

#include "base/time/time_val.h"

namespace vopa {

// When the head-up menu of a full-screen window slides: in once the pointer
// rests at the top edge, out once it rests below the shown menu. Apart from
// any widget: the caller reports the pointer and the menu.
class FullscreenDwellRule {
public:
    static constexpr int kRestMilliseconds = 500;
    static constexpr double kStillDistance = 2.0;  // px a resting pointer may wander
    static constexpr int kTopEdge = 2;             // window y at or above which the pointer is at the top

    enum class Action { kNothing, kSlideIn, kSlideOut };

    struct Pointer {
        QPoint global;
        int windowY = 0;
        bool leftHeld = false;
    };
    struct Menu {
        bool visible = false;
        bool sliding = false;
        int bottom = 0;  // of its geometry, in window coordinates
    };

    // Mouse activity. A drag never brings the menu; while the menu shows the
    // check runs at once, else the rest starts again unless the pointer
    // stays where it rests.
    Action OnActivity(TimeVal now, const Pointer& pointer, const Menu& menu, bool fullscreen);
    // The rest is over once `now` reaches RestEnds().
    Action OnRestTimer(TimeVal now, const Pointer& pointer, const Menu& menu, bool fullscreen);
    // When the current rest is over; none while no rest is timed.
    std::optional<TimeVal> RestEnds() const;

private:
    Action Check(const Pointer& pointer, const Menu& menu, bool fullscreen);

    std::optional<TimeVal> restStart_;
    QPoint restPosition_;
};

}  // namespace vopa
