#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/logging/log_sink.h"

namespace vopa {

// Stops a message that repeats from flooding the sinks. Entries repeat when
// their texts are equal byte for byte, whatever their level or component.
// Of a run of repeats the first four pass, the fifth becomes a notice, and
// the rest are counted in a notice sent just before the next different
// message. Runs on the delivery thread only, so it takes no lock.
class DuplicateFilter : public LogFilter {
public:
    std::vector<std::shared_ptr<LogEntry>> Filter(std::shared_ptr<LogEntry> entry) override;

    // A WARN entry of the component "DUPE" holding `text`.
    static std::shared_ptr<LogEntry> MakeEntry(std::string_view text);

private:
    static constexpr uint64_t kPassedRepeats = 4;

    std::shared_ptr<LogEntry> last_;
    uint64_t repeats_ = 0;
};

}  // namespace vopa
