// The main of widget tests: one QApplication for every case of the binary,
// on an X server of its own, so that no window of another test covers the
// screen a test reads or takes the focus from its windows.

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/testing/private_x_server.h"

// Qt's D-Bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the cases without a display to show them on.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!vopa::platform::testing::PrivateXServer::StartForProcess("1920x1080x24")) return 1;
    // Without OpenGL: widgets are drawn in software, and no GL driver is
    // loaded and unloaded around the leak check.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
