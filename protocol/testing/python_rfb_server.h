#pragma once

// Test support (header only): our Python RFB server of testing/peers, for
// what no Debian server speaks. The including test binary defines
// VOPA_SYSTEM_PYTHON3 and VOPA_PEERS_DIR.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"

namespace vopa::testing {

// testing/peers/rfb_server: one client, one JSON line per event.
class PythonRfbServer {
public:
    explicit PythonRfbServer(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {
            VOPA_SYSTEM_PYTHON3, "-B", "-c",
            "import runpy, sys; sys.path.insert(0, '" VOPA_PEERS_DIR "'); "
            "runpy.run_module('rfb_server', run_name='__main__', alter_sys=True)"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_ = std::make_unique<platform::testing::LineProcess>(arguments);
        const std::optional<std::string> listening = process_->ReadLine(std::chrono::seconds(10));
        const std::string key = "\"port\": ";
        if (listening && listening->find(key) != std::string::npos) {
            port_ = static_cast<uint16_t>(std::stoi(listening->substr(listening->find(key) + key.size())));
        }
    }
    ~PythonRfbServer() { process_->Terminate(); }

    bool Ready() const { return port_ != 0; }
    uint16_t port() const { return port_; }

    // Reads event lines until one holds `text`; false after `limit`.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const std::optional<std::string> line = process_->ReadLine(left);
            if (!line) return false;
            lines.push_back(*line);
            if (line->find(text) != std::string::npos) return true;
        }
    }

    std::vector<std::string> lines;

private:
    std::unique_ptr<platform::testing::LineProcess> process_;
    uint16_t port_ = 0;
};

}  // namespace vopa::testing
