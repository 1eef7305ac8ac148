#include "base/strings/uuid.h"

#include <span>

#include "base/strings/string_util.h"
#include "platform/uuid.h"

namespace vopa {

Uuid Uuid::Generate() {
    Uuid uuid = Nil();
    platform::GenerateRandomUuid(uuid.bytes);
    return uuid;
}

std::string UuidToString(const Uuid& uuid) {
    const std::span<const uint8_t> bytes(uuid.bytes);
    return HexLower(bytes.subspan(0, 4)) + "-" + HexLower(bytes.subspan(4, 2)) + "-" + HexLower(bytes.subspan(6, 2)) +
           "-" + HexLower(bytes.subspan(8, 2)) + "-" + HexLower(bytes.subspan(10, 6));
}

}  // namespace vopa
