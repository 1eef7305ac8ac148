// The main of widget tests that draw with OpenGL: one QApplication for every
// case of the binary, with contexts shared as the client shares them, on
// Mesa's software rasteriser (llvmpipe) so that pictures can be read back,
// on an X server of their own: a window of another test on a shared display
// could cover the screen they read.
#include <dlfcn.h>

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/testing/private_x_server.h"

// Qt's D-Bus connection and Mesa's driver keep buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libGLX_mesa.so\nleak:libglapi.so\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the cases without a display to show them on.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!vopa::platform::testing::PrivateXServer::StartForProcess("1920x1080x24")) return 1;
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qputenv("GALLIUM_DRIVER", "llvmpipe");
    // The driver stays loaded to the end, so the leak check can name it.
    dlopen(VOPA_MESA_DRIVER, RTLD_NOW | RTLD_NODELETE);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
