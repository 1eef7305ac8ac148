#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"

namespace vopa::testing {

// x_input_window.py on an X display: a window covering it that reports the
// keys, motion and buttons it receives, one line each.
class XInputWindow {
public:
    XInputWindow(const std::string& display, const std::string& python, const std::string& script)
        : process_({"/usr/bin/env", "DISPLAY=" + display, python, script}) {}

    // The window is mapped and has the focus.
    bool Ready() { return WaitFor("ready"); }
    // Reads lines until one equals `line`.
    bool WaitFor(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto read = process_.ReadLine(std::chrono::milliseconds(10));
            if (!read) continue;
            lines.push_back(*read);
            if (*read == line) return true;
        }
        return false;
    }
    // Every line the window reported of events before now.
    std::vector<std::string> Sync() {
        process_.WriteLine("sync");
        WaitFor("synced");
        std::vector<std::string> reported;
        for (const std::string& line : lines)
            if (line != "synced" && line != "ready") reported.push_back(line);
        lines.clear();
        return reported;
    }
    std::vector<std::string> lines;

private:
    platform::testing::LineProcess process_;
};

}  // namespace vopa::testing
