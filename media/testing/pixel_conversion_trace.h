#pragma once

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/instance_capture.h"
#include "media/pixel_conversion_log.h"

namespace vopa::testing {

// Lets the pixel-conversion component log at trace level while it lives and
// captures what it logs.
class PixelConversionTrace {
public:
    PixelConversionTrace() {
        PixelConversionLog();
        Logger::Instance()->SetLevelRules({Logger::LevelRule("pixelc", "trace")});
    }
    PixelConversionTrace(const PixelConversionTrace&) = delete;
    PixelConversionTrace& operator=(const PixelConversionTrace&) = delete;
    ~PixelConversionTrace() {
        // A component that no rule matches keeps its level: set it back first.
        Logger::Instance()->SetLevelRules({Logger::LevelRule("pixelc", "info")});
        Logger::Instance()->SetLevelRules({});
    }

    // The texts logged on "pixelc" so far.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& entry : capture_.entries()) {
            if (entry.component == "pixelc") out.push_back(entry.text);
        }
        return out;
    }

private:
    InstanceCapture capture_;
};

}  // namespace vopa::testing
