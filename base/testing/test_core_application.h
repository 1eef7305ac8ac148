#pragma once

#include <QCoreApplication>

namespace vopa::testing {

// The process's QCoreApplication for tests that run Qt event loops or
// QProcess without a test main of their own; made on first use.
inline QCoreApplication& TestCoreApplication() {
    static int argc = 1;
    static char name[] = "vopa_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

}  // namespace vopa::testing
