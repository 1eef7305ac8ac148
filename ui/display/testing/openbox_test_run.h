#pragma once

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"

namespace vopa::testing {

// Runs the window tests on the X server of DISPLAY under openbox, in one
// QApplication; 1 when openbox does not come up.
inline int RunTestsUnderOpenbox(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    platform::testing::LineProcess windowManager({"/usr/bin/openbox", "--sm-disable"});
    // openbox announces itself on the root window once it manages windows.
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (windowManager.started() && !ready && std::chrono::steady_clock::now() < deadline) {
        const auto answer = platform::testing::RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        ready = answer && answer->output.find("window id") != std::string::npos;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready) {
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

}  // namespace vopa::testing
