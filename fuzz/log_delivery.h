#pragma once

#include "base/logging/log_dispatcher.h"

namespace vopa::fuzz {

// Waits, at the end of an input, until what it logged has been delivered.
// The delivery thread frees each entry; without the wait those frees fall
// into later inputs, and libFuzzer, which counts allocations per input,
// runs a costly leak check after nearly every one.
class DeliverLogsAtEnd {
public:
    DeliverLogsAtEnd() = default;
    DeliverLogsAtEnd(const DeliverLogsAtEnd&) = delete;
    DeliverLogsAtEnd& operator=(const DeliverLogsAtEnd&) = delete;
    ~DeliverLogsAtEnd() { LogDispatcher::Flush(); }
};

}  // namespace vopa::fuzz
