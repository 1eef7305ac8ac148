// The client's entry point. Until the application shell exists it only
// brings up logging and the crash reporter, says so, and exits cleanly; an
// upload copy ("--crashreport") has nothing to send yet and quits.

#include <cstdio>
#include <cstring>

#include "app/crash/crash_reporter.h"
#include "base/logging/init_logging.h"
#include "base/logging/log.h"
#include "base/logging/log_directory.h"

int main(int argc, char** argv) {
    vopa::InitLogging("Client", "Viewer");
    static const auto log = vopa::Logger::Instance()->GetComponent("main");
    vopa::CrashReporterOptions crashOptions;
    crashOptions.uploadMode = argc > 1 && std::strcmp(argv[1], "--crashreport") == 0;
    vopa::CrashReporter::Instance()->Init(log, "Viewer", {}, {}, crashOptions);
    if (crashOptions.uploadMode) return 0;
    VOPA_LOG_INFO(log, "Client started");
    std::printf("Vopa Desktop client: logging to %s; no user interface is built yet.\n",
                vopa::LogDirectoryPath(false).c_str());
    return 0;
}
