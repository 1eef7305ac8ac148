/*
 * Asks the system once per thread and answers later calls from a thread-local copy.
 */
#include "base/logging/current_thread.h"

#include <unistd.h>

namespace vopa {

uint64_t CurrentThreadId() {
    thread_local const uint64_t id = static_cast<uint64_t>(gettid());
    return id;
}

}  // namespace vopa
