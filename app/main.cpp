// The client's entry point. Until the application shell exists it only
// brings up logging, says so, and exits cleanly.

#include <cstdio>

#include "base/logging/init_logging.h"
#include "base/logging/log.h"
#include "base/logging/log_directory.h"

int main() {
    vopa::InitLogging("Client", "Viewer");
    static const auto log = vopa::Logger::Instance()->GetComponent("main");
    VOPA_LOG_INFO(log, "Client started");
    std::printf("Vopa Desktop client: logging to %s; no user interface is built yet.\n",
                vopa::LogDirectoryPath(false).c_str());
    return 0;
}
