#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/time/time_val.h"

namespace vopa {

// Watches a JSON file of level rules and hands them to the logger when the
// file's modification time grows. It writes nothing: delivered entries only
// serve as its clock, so the file is looked at at most every 10 seconds and
// only while something is logged. A file that cannot be read or holds no
// valid rule leaves the rules in force as they are.
//
// The file is an array of objects {"regex": ..., "level": ...}; comments are
// allowed. Runs on the delivery thread once installed.
class JSONConfigSink : public Logger::LogSink {
public:
    using Clock = std::function<TimeVal()>;

    static constexpr int64_t kCheckIntervalSeconds = 10;
    // Real configurations hold a handful of rules; each rule costs every
    // logger lookup a match, so rules past this many are refused.
    static constexpr std::size_t kMaxRules = 256;

    // Loads the file once right away, so that rules already there apply
    // before the first entry is delivered.
    JSONConfigSink(std::shared_ptr<Logger> logger, std::string path, Clock monotonicClock = &TimeVal::Now);
    ~JSONConfigSink() override;

    void Log(const LogEntry& entry) override;

    // Applies the file's rules if it is new or changed since it was last taken up.
    void Load();

    // The rules of one file text; empty when the text is not valid.
    static std::vector<Logger::LevelRule> ParseRules(const std::string& text);

    static const std::shared_ptr<Logger::LogComponent>& GetLogComponent();

private:
    const std::string path_;
    const Clock now_;
    TimeVal nextCheck_;
    TimeVal lastModified_;
    const std::shared_ptr<Logger> logger_;
};

}  // namespace vopa
