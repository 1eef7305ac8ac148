/*
 * Draws 16 random bytes from the kernel and overwrites the version and variant bits. The caller's
 * array is assigned only at the end.
 */
#include "platform/uuid.h"

#include <sys/random.h>

#include <cerrno>

namespace vopa::platform {

bool GenerateRandomUuid(UuidBytes& uuid) {
    UuidBytes random{};
    size_t filled = 0;
    while (filled < random.size()) {
        // The call may deliver fewer bytes than asked, so each round continues behind those
        // already filled.
        const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    // For example, 0xAB becomes 0x4B here.
    random[6] = static_cast<uint8_t>((random[6] & 0x0F) | 0x40);  // version 4
    random[8] = static_cast<uint8_t>((random[8] & 0x3F) | 0x80);  // RFC 4122 variant
    uuid = random;
    return true;
}

}  // namespace vopa::platform
