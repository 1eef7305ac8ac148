#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::testing {

// The aiortc test hosts a session test starts on 127.0.0.1, with their
// report lines; every host ends with the launcher.
class TestHostLauncher {
public:
    ~TestHostLauncher() {
        for (auto& host : hosts_) host->Terminate();
    }

    // A direct host with its certificates in `certificates`; its port, 0
    // (with a test failure) when it did not come up.
    uint16_t StartDirect(const platform::testing::ScopedTempDir& certificates,
                         const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--lan-port", "0", "--cert-dir",
                                           certificates.path()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Start(arguments, "lan_port ");
    }
    // A host of `arguments`, ready at the line `ready` or, for a `ready`
    // ending in a space, at a line that starts with it and gives a port.
    uint16_t Start(const std::vector<std::string>& arguments, const std::string& ready) {
        hosts_.push_back(std::make_unique<platform::testing::LineProcess>(arguments));
        newestFrom_ = lines_.size();
        EXPECT_TRUE(hosts_.back()->started()) << "python3 and the test host";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<std::string> line = hosts_.back()->ReadLine(std::chrono::seconds(1));
            if (!line) continue;
            lines_.push_back(*line);
            if (*line == ready) return 1;
            if (ready.back() == ' ' && line->rfind(ready, 0) == 0)
                return static_cast<uint16_t>(std::stoi(line->substr(ready.size())));
        }
        ADD_FAILURE() << "the test host did not get ready";
        return 0;
    }
    // Waits for a line of the newest host that starts with `prefix`, reading
    // on from the lines already read.
    bool WaitForLine(const std::string& prefix, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto seen = [&] {
            return std::any_of(lines_.begin() + static_cast<std::ptrdiff_t>(newestFrom_), lines_.end(),
                               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        };
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!seen() && !hosts_.empty() && std::chrono::steady_clock::now() < deadline)
            if (const std::optional<std::string> line = hosts_.back()->ReadLine(std::chrono::milliseconds(200)))
                lines_.push_back(*line);
        return seen();
    }
    void StopAll() {
        for (auto& host : hosts_) host->Terminate();
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::unique_ptr<platform::testing::LineProcess>> hosts_;
    std::vector<std::string> lines_;
    size_t newestFrom_ = 0;  // where the newest host's lines start
};

}  // namespace vopa::testing
