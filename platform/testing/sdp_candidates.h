#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vopa::platform::testing {

// The address of every "a=candidate:" line of a session description.
inline std::vector<std::string> SdpCandidateAddresses(const std::string& sdp) {
    std::vector<std::string> addresses;
    std::istringstream lines(sdp);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("a=candidate:", 0) != 0) continue;
        // foundation component transport priority address port "typ" type ...
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        addresses.push_back(field);
    }
    return addresses;
}

}  // namespace vopa::platform::testing
