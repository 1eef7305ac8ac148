// The main of window tests that need a window manager (frames, title bars,
// full screen) and real input: an X server of their own with openbox on it,
// so that no other test sees their keys or windows, and a QApplication.

#include <gtest/gtest.h>

#include "platform/testing/private_x_server.h"
#include "ui/display/testing/openbox_test_run.h"

// Qt's D-Bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the cases without starting a display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!vopa::platform::testing::PrivateXServer::StartForProcess("1280x1024x24")) return 1;
    return vopa::testing::RunTestsUnderOpenbox(argc, argv);
}
