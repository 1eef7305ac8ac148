// Starts the crash reporter the way the client does, then writes through a
// pointer into the unmapped first page.
//
//   crash_reporter_helper <normal|upload|relaunch> <relaunch program>
//
// "relaunch" starts the upload copy as a normal start does and exits.

#include <QCoreApplication>

#include <cstdint>
#include <cstring>

#include "app/crash/crash_reporter.h"
#include "base/logging/log_directory.h"
#include "base/logging/logger.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication application(argc, argv);
    vopa::SetApplicationName("Viewer");
    vopa::CrashReporterOptions options;
    options.uploadMode = std::strcmp(argv[1], "upload") == 0;
    options.relaunchProgram = argv[2];
    if (!vopa::CrashReporter::Instance()->Init(vopa::Logger::Instance()->GetComponent("main"), "Viewer",
                                               "00000000000000000000000000000000", "install", options)) {
        return 3;
    }
    if (std::strcmp(argv[1], "relaunch") == 0) {
        vopa::CrashReporter::Instance()->RelaunchForUpload();
        return 0;
    }
    // Not null itself, which the undefined-behaviour sanitizer would stop at first.
    volatile uintptr_t unmapped = 8;
    *reinterpret_cast<volatile int*>(unmapped) = 1;
    return 0;
}
