#include "contacts/local_sorvel_id.h"

#include <mutex>

#include "contacts/sorvel_id.h"

namespace vopa {

std::string LocalSorvelId() {
    // A lock rather than a one-time initialisation: an empty answer is not
    // kept, so the read may happen more than once.
    static std::mutex mutex;
    static std::string id;
    const std::lock_guard lock(mutex);
    if (id.empty()) id = ReadSorvelId();
    return id;
}

}  // namespace vopa
