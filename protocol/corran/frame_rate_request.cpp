/*
 * Derives the requested rate from the last decode time and holds back further requests until the
 * interval has passed.
 */
#include "protocol/corran/frame_rate_request.h"

#include <algorithm>

#include "base/logging/log.h"
#include "base/logging/log_component.h"

namespace vopa {

namespace {

constexpr double kHeadroom = 0.85;
constexpr double kLowestRate = 1.0;

}  // namespace

std::optional<float> FrameRateRequest::Evaluate(const TimeVal& now, const std::optional<TimeVal>& decodeTime,
                                                double maxFps) {
    // A call at exactly next_ is still too early. Leaving here does not move next_, so a missing
    // measurement does not use up an interval.
    if (now <= next_ || !decodeTime || decodeTime->TotalMicroseconds() == 0) return std::nullopt;
    const double measured = 1e6 / static_cast<double>(decodeTime->TotalMicroseconds());
    VOPA_LOG_TRACE(log_, "Total decode time: {}ms ({}fps)", decodeTime->WholeMilliseconds(), measured);
    double requested = std::max(kHeadroom * measured, kLowestRate);
    // The cap comes after the floor and wins over it: a maximum of 0.5 gives 0.5.
    if (maxFps > 0 && requested > maxFps) requested = maxFps;
    next_ = now + kInterval;
    return static_cast<float>(requested);
}

}  // namespace vopa
