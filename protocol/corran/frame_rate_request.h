#pragma once

#include <memory>
#include <optional>

#include "base/time/time_val.h"

namespace vopa {

class LogComponent;

// The capture rate a viewer asks of the host so that its decoder keeps up:
// 0.85 of what the decode time allows, at least 1, capped by the viewer's
// maximum, at most one request every half second.
class FrameRateRequest {
public:
    static constexpr TimeVal kInterval{0, 500000};

    explicit FrameRateRequest(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

    // The rate to request now, or none: too soon after the last request, or
    // no decode time measured (a time of 0 counts as none). A maximum of 0
    // or less leaves the rate uncapped.
    std::optional<float> Evaluate(const TimeVal& now, const std::optional<TimeVal>& decodeTime, double maxFps);

private:
    const std::shared_ptr<LogComponent> log_;
    TimeVal next_;
};

}  // namespace vopa
