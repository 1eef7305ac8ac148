#pragma once

#include <memory>

#include "base/logging/log_entry.h"

namespace vopa {

// Entries for the log calls, reused once the delivery has let go of them, so
// that their tags, component name and message keep the room they had: a log
// call then allocates only the shared handle. Process-wide, never destroyed,
// since an entry may be released while the process ends.
class LogEntryPool {
public:
    // An entry whose fields are left from its last use: the caller sets each
    // of them. Its message is empty.
    static std::shared_ptr<LogEntry> Acquire();
};

}  // namespace vopa
