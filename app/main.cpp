// The client's entry point. Until the application shell exists it only
// brings up logging, says so, and exits cleanly.

#include <cstdio>

#include "base/init_logging.h"
#include "base/log.h"
#include "base/log_directory.h"

int main() {
    vopa::InitLogging("Client", "Viewer");
    static const auto log = vopa::Logger::Instance()->GetComponent("main");
    VOPA_LOG_INFO(log, "Client started");
    std::printf("Vopa Desktop client: logging to %s; no user interface is built yet.\n",
                vopa::LogDirectoryPath(false).c_str());
    return 0;
}
