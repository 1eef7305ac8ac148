#pragma once

#include <optional>
#include <regex>
#include <string>

#include "platform/testing/run_program.h"

namespace vopa::platform::testing {

// Measures a recording of 16-bit stereo with sox, without the silence before
// playback began and after it ended: rough frequency and peak level.
struct Measured {
    double frequency = 0;
    double maximum = 0;
};

inline std::optional<Measured> MeasureWithSox(const std::string& rawFile) {
    const auto result = RunProgram(
        {"/bin/sh", "-c",
         "sox -t raw -r 48000 -e signed -b 16 -c 2 '" + rawFile +
             "' -n remix 1 silence 1 0.05 1% reverse silence 1 0.05 1% reverse stat 2>&1"});
    if (!result) return std::nullopt;
    std::smatch frequency;
    std::smatch maximum;
    if (!std::regex_search(result->output, frequency, std::regex(R"(Rough\s+frequency:\s+(\d+))")) ||
        !std::regex_search(result->output, maximum, std::regex(R"(Maximum\s+amplitude:\s+([0-9.]+))"))) {
        return std::nullopt;
    }
    return Measured{std::stod(frequency[1]), std::stod(maximum[1])};
}

}  // namespace vopa::platform::testing
