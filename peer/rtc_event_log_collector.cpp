/*
 * Passes log bytes to a stdio file that it owns, from Open until the destructor or the next Open
 * closes it.
 */
#include "peer/rtc_event_log_collector.h"

#include "platform/user_temp_folder.h"

namespace vopa {

RtcEventLogCollector::~RtcEventLogCollector() {
    EndCallbacks();
    if (file_) std::fclose(file_);
}

bool RtcEventLogCollector::Open(const std::string& path) {
    // A failed reopen leaves file_ null, so later writes are dropped.
    if (file_) std::fclose(file_);
    file_ = platform::OpenForTruncatingWrite(path);
    return file_ != nullptr;
}

void RtcEventLogCollector::Write(const void* data, size_t length) {
    if (file_) std::fwrite(data, 1, length, file_);
}

void RtcEventLogCollector::Flush() {
    if (file_) std::fflush(file_);
}

}  // namespace vopa
