/*
 * Log passes its entry to LogAll as a batch of one. LogAll reads the clock once, opens a new file
 * and prunes when the day differs, then gathers the lines and writes them. A null file_ means that
 * there is nothing to write to; the next batch with a writable entry tries Open again.
 */
#include "base/logging/daily_file_sink.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/files/file_info.h"
#include "base/files/make_directories.h"
#include "base/files/path.h"
#include "base/logging/log_level.h"
#include "base/logging/logger.h"
#include "base/time/local_time.h"
#include "platform/append_file.h"
#include "platform/file_system.h"

namespace vopa {

DailyFileSink::DailyFileSink(std::string folder, std::string prefix, std::string extension, int maxFiles,
                             int folderPermissions, int filePermissions, WallClock clock)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      extension_(std::move(extension)),
      maxFiles_(maxFiles),
      folderPermissions_(folderPermissions),
      filePermissions_(filePermissions),
      clock_(std::move(clock)) {}

DailyFileSink::~DailyFileSink() = default;

void DailyFileSink::Log(const LogEntry& entry) {
    const LogEntry* const one[] = {&entry};
    LogAll(one);
}

void DailyFileSink::LogAll(std::span<const LogEntry* const> entries) {
    const auto written = [](const LogEntry* entry) { return entry->level != LogLevel::Sensitive; };
    // Returns before the clock is read, so a batch of only sensitive entries makes no folder or
    // file.
    if (std::none_of(entries.begin(), entries.end(), written)) return;
    const TimeVal time = clock_();
    const LocalTime now = LocalTime::From(time);
    if (now.day != currentDay_) {
        Open(now);
        // Comes after Open, since Prune needs the new fileName_ to spare that file.
        Prune();
        currentDay_ = now.day;
    }
    // Someone removed the file or its folder: lines written now would be
    // lost. Looked at once a second, not for every line, since the look is a
    // system call as dear as the write.
    if (file_ && time.seconds != removalCheckedAt_) {
        removalCheckedAt_ = time.seconds;
        if (file_->IsRemoved()) file_.reset();
    }
    if (!file_) {
        Open(now);
        if (!file_) return;
    }
    // Whole lines per write keep them whole next to other writers.
    constexpr std::size_t kWriteAt = 64 * 1024;
    LogMessage lines;
    for (const LogEntry* entry : entries) {
        if (!written(entry)) continue;
        Logger::FormatHeader(lines, *entry);
        lines.append(entry->Text());
        lines.append(std::string_view("\r\n"));
        // Checked after a whole line, so a write can exceed 64 KiB but does not split a line.
        if (lines.size() >= kWriteAt) {
            file_->Write({lines.data(), lines.size()});
            lines.clear();
        }
    }
    if (lines.size() != 0) file_->Write({lines.data(), lines.size()});
}

void DailyFileSink::Open(const LocalTime& now) {
    file_.reset();
    MakeDirectories(folder_, folderPermissions_);
    // MakeDirectories leaves an existing folder's mode alone, and the umask may narrow a new
    // one's.
    platform::SetMode(folder_, PermissionSetToMode(folderPermissions_));
    fileName_ = fmt::format("{}_{}_{:02}_{:02}.{}", prefix_, now.year, now.month, now.day, extension_);
    file_ = platform::AppendFile::Open(PathJoin(folder_, fileName_), PermissionSetToMode(filePermissions_));
}

void DailyFileSink::Prune() {
    auto files = ListFiles(folder_, prefix_, extension_);
    // The file being written always stays, whatever its time says.
    const auto others = std::stable_partition(files.begin(), files.end(),
                                              [this](const FileInfo& file) { return file_ && file.name == fileName_; });
    std::sort(others, files.end(), [](const FileInfo& a, const FileInfo& b) { return a.modified > b.modified; });
    // A negative limit would turn into a huge size_t and prune nothing.
    const auto keep = static_cast<std::size_t>(std::max(maxFiles_, 0));
    // With a limit of 7, index 0 is the open file and 1 to 6 the newest others; 7 and up go.
    for (std::size_t i = keep; i < files.size(); ++i) {
        // Matters at a limit of 0, when the loop starts at the open file.
        if (file_ && files[i].name == fileName_) continue;
        platform::RemoveFile(PathJoin(folder_, files[i].name));
    }
}

}  // namespace vopa
