#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vopa {

// One value of a statistics report of the linked WebRTC. Only the member
// that matches the kind is filled (text for both text kinds).
struct WebrtcStatValue {
    enum Kind : int32_t {
        kInt = 0,
        kInt64 = 1,
        kFloat = 2,
        kString = 3,
        kStaticString = 4,
        kBool = 5,
    };

    int32_t name = 0;  // the library's value name id
    int32_t kind = kInt;
    std::string text;
    bool boolValue = false;
    int64_t int64Value = 0;
    int32_t intValue = 0;
    float floatValue = 0;
};

// One statistics report of the linked WebRTC.
struct WebrtcStat {
    int32_t type = 0;  // the library's report type
    std::vector<WebrtcStatValue> values;
};

}  // namespace vopa
