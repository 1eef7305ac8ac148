#pragma once

#include <string>

namespace vopa {

// What a candidate policy gets to judge a candidate by.
struct RtcIceCandidate {
    // The candidate's type as the library writes it ("host", "srflx", ...).
    std::string type;
};

}  // namespace vopa
