// The main of tests that grab the keyboard, send input or change the
// keyboard map: they get an X server of their own, so that no other test on
// a shared display sees their keys, and a QApplication on it.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/testing/private_x_server.h"

// Qt's D-Bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the cases without starting a display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!vopa::platform::testing::PrivateXServer::StartForProcess("640x480x24")) return 1;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Dead keys compose through Qt's own input context and the UTF-8 tables.
    setenv("QT_IM_MODULE", "compose", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
