/*
 * Has the platform layer fill new UUIDs and writes UUIDs as text, taking the 16 bytes in storage
 * order so that each byte gives two hex digits.
 */
#include "base/strings/uuid.h"

#include <span>

#include "base/strings/hex.h"
#include "platform/uuid.h"

namespace vopa {

Uuid Uuid::Generate() {
    Uuid uuid = Nil();
    platform::GenerateRandomUuid(uuid.bytes);
    return uuid;
}

std::string UuidToString(const Uuid& uuid) {
    const std::span<const uint8_t> bytes(uuid.bytes);
    const auto group = [&](std::size_t offset, std::size_t size) {
        return HexEncode(bytes.subspan(offset, size), LetterCase::Lower);
    };
    return group(0, 4) + "-" + group(4, 2) + "-" + group(6, 2) + "-" + group(8, 2) + "-" + group(10, 6);
}

}  // namespace vopa
