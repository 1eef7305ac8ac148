#pragma once

#include <memory>
#include <string>

#include "base/logging/level_rule.h"
#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"

namespace vopa::testing {

// Captures what the components matching `pattern` log at `level` and above
// while it lives; then they log at info again, into no sink.
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(const std::string& pattern, const std::string& level = "info") : pattern_(pattern) {
        Logger::Instance()->SetLevelRules({LevelRule(pattern, level)});
        Logger::Instance()->SetSinks({sink});
    }
    ~ScopedLogCapture() {
        Logger::Instance()->SetSinks({});
        Logger::Instance()->SetLevelRules({LevelRule(pattern_, "info")});
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    bool Has(const std::string& text) const { return sink->HasText(text); }

    const std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();

private:
    const std::string pattern_;
};

}  // namespace vopa::testing
