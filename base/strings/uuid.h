#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vopa {

struct Uuid {
    std::array<uint8_t, 16> bytes{};  // in network byte order

    static Uuid Nil() { return {}; }
    // A new random UUID; the nil UUID when the system cannot make one.
    static Uuid Generate();

    friend bool operator==(const Uuid&, const Uuid&) = default;
};

// The 36-character lower-case text form, groups of 8, 4, 4, 4 and 12 hex
// digits separated by "-", no braces.
std::string UuidToString(const Uuid& uuid);

}  // namespace vopa
