#pragma once

// What a person at the X display does and sees, for tests of whole programs:
// windows found by process, real pointer and key input through xdotool, and
// screenshots through ImageMagick's import. Every wait is bounded.

#include <chrono>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/run_program.h"
#include "platform/testing/wait_for.h"

namespace vopa::e2e {

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A window's picture, 8-bit RGB, row by row.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::string rgb;

    bool empty() const { return width == 0 || height == 0; }
    // Red, green and blue at (x, y); (x, y) inside the picture.
    std::array<int, 3> At(int x, int y) const {
        const size_t offset = (static_cast<size_t>(y) * width + x) * 3;
        return {static_cast<uint8_t>(rgb[offset]), static_cast<uint8_t>(rgb[offset + 1]),
                static_cast<uint8_t>(rgb[offset + 2])};
    }
};

// The first line of a program's output when it succeeded; empty otherwise.
inline std::string FirstLineOf(const std::vector<std::string>& command) {
    const auto result = platform::testing::RunProgram(command);
    if (!result || result->exitCode != 0) return {};
    return result->output.substr(0, result->output.find('\n'));
}

// A visible window of process `pid` whose name matches `nameRegex`; empty
// when none appeared within `limit`.
inline std::string WaitForWindow(int pid, const std::string& nameRegex,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::string window;
    // A search fails when a window it looks at goes away meanwhile: ask again.
    platform::testing::WaitFor(
        [&] {
            window = FirstLineOf({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                                  nameRegex});
            return !window.empty();
        },
        limit);
    return window;
}

// True once no visible window of `pid` matches `nameRegex`, within `limit`.
inline bool WaitForWindowGone(int pid, const std::string& nameRegex,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return platform::testing::WaitFor(
        [&] {
            return FirstLineOf({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                                nameRegex})
                .empty();
        },
        limit);
}

inline std::optional<WindowGeometry> GeometryOf(const std::string& window) {
    const auto result = platform::testing::RunProgram({"xdotool", "getwindowgeometry", "--shell", window});
    if (!result || result->exitCode != 0) return std::nullopt;
    WindowGeometry geometry;
    std::istringstream lines(result->output);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

// The window's picture as import reads it from the X server; empty when it
// could not be read (the window went, or changed size while read).
inline Screenshot TakeScreenshot(const std::string& window) {
    const auto geometry = GeometryOf(window);
    if (!geometry) return {};
    const auto result =
        platform::testing::RunProgram({"import", "-silent", "-window", window, "-depth", "8", "rgb:-"});
    const size_t expected = static_cast<size_t>(geometry->width) * geometry->height * 3;
    if (!result || result->exitCode != 0 || result->output.size() != expected) return {};
    return Screenshot{geometry->width, geometry->height, result->output};
}

// Activates the window and waits until it has the input focus.
inline bool Activate(const std::string& window) {
    platform::testing::RunProgram({"xdotool", "windowactivate", "--sync", window});
    return platform::testing::WaitFor([&] { return FirstLineOf({"xdotool", "getactivewindow"}) == window; },
                                      std::chrono::seconds(5));
}

// A press of button 1 at (x, y) inside the window; twice for a double click.
inline bool ClickAt(const std::string& window, int x, int y, int clicks = 1) {
    // No --sync: relative to a window, xdotool waits 15 s for a move to where
    // the pointer already is. The click's events follow the move's in the
    // server's order all the same.
    const auto moved = platform::testing::RunProgram(
        {"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    const auto clicked = platform::testing::RunProgram(
        {"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    return moved && moved->exitCode == 0 && clicked && clicked->exitCode == 0;
}

// Keys as xdotool names them ("ctrl+n", "Return"), to the focused window.
inline bool PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"xdotool", "key", "--delay", "60"};
    command.insert(command.end(), keys.begin(), keys.end());
    const auto result = platform::testing::RunProgram(command);
    return result && result->exitCode == 0;
}

// Text typed key by key into the focused window.
inline bool TypeText(const std::string& text) {
    const auto result = platform::testing::RunProgram({"xdotool", "type", "--delay", "40", text});
    return result && result->exitCode == 0;
}

}  // namespace vopa::e2e
