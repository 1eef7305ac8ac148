#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/logging/log_sink.h"
#include "base/time/time_val.h"

namespace vopa::platform {
class AppendFile;
}

namespace vopa {

struct LocalTime;

// Writes entries as text lines into one file a day, "<prefix>_YYYY_MM_DD.<extension>"
// by the local date, and keeps only the newest `maxFiles` files of that
// prefix and extension. SENSITIVE entries are never written. The folder and
// files get the given permission sets (see PermissionSetToMode); a folder or
// file that goes missing is made again within a second. Runs on the delivery
// thread only.
class DailyFileSink : public LogSink {
public:
    using WallClock = std::function<TimeVal()>;

    DailyFileSink(std::string folder, std::string prefix, std::string extension, int maxFiles, int folderPermissions,
                  int filePermissions, WallClock clock = TimeVal::SystemNow);
    ~DailyFileSink() override;

    void Log(const LogEntry& entry) override;
    // All in the file of the day the first one arrives on, in as few writes
    // as the lines fit in.
    void LogAll(std::span<const LogEntry* const> entries) override;

private:
    void Open(const LocalTime& now);
    void Prune();

    const std::string folder_;
    const std::string prefix_;
    const std::string extension_;
    int32_t currentDay_ = -1;
    int64_t removalCheckedAt_ = -1;
    const int32_t maxFiles_;
    const int32_t folderPermissions_;
    const int32_t filePermissions_;
    const WallClock clock_;
    std::unique_ptr<platform::AppendFile> file_;
    std::string fileName_;
};

}  // namespace vopa
