/*
 * Fills a buffer from the kernel's getrandom, looping until every byte is there or a real error
 * ends the attempt with an empty result.
 */
#include "base/system/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

#include "base/logging/log.h"

namespace vopa {

std::vector<uint8_t> RandomBytes(unsigned count) {
    std::vector<uint8_t> bytes(count);
    size_t filled = 0;
    while (filled < bytes.size()) {
        // A large request may be answered in part, so each round asks only for the remainder,
        // placed behind what is already filled.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            static const auto log = Logger::Instance()->GetComponent("random");
            VOPA_LOG_ERROR(log, "Could not read random bytes: {}", errno);
            return {};
        }
        filled += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace vopa
