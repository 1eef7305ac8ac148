#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace vopa::proto::testing {

// A case label as a test name: "ping with data" -> "PingWithData".
inline std::string TestNameFromLabel(std::string_view label) {
    std::string name;
    bool upper = true;
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            name.push_back(upper ? static_cast<char>(std::toupper(byte)) : c);
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// Names a table's cases after their labels: INSTANTIATE_TEST_SUITE_P(..., LabelName()).
struct LabelName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestNameFromLabel(info.param.label);
    }
};

}  // namespace vopa::proto::testing
