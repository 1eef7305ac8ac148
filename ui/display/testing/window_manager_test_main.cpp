// The main of window tests that need a window manager (frames, title bars,
// full screen) and real input: an X server of their own with openbox on it,
// so that no other test sees their keys or windows, and a QApplication.
#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/line_process.h"
#include "platform/testing/private_x_server.h"
#include "platform/testing/run_program.h"

// Qt's D-Bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// openbox announces itself on the root window once it manages windows.
bool WaitForWindowManager() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto answer = vopa::platform::testing::RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (answer && answer->output.find("window id") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the cases without starting a display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    vopa::platform::testing::PrivateXServer server("1280x1024x24");
    if (!server.ok()) {
        std::cerr << "Xvfb did not start\n";
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    vopa::platform::testing::LineProcess windowManager({"/usr/bin/openbox", "--sm-disable"});
    if (!windowManager.started() || !WaitForWindowManager()) {
        std::cerr << "openbox did not start (apt-get install openbox)\n";
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    windowManager.Terminate();
    return result;
}
