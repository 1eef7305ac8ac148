#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vopa::platform::testing {

// Waits until `condition` holds, for at most `limit`; for outside events
// (another process) that give no notification of their own.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vopa::platform::testing
