// The client's entry point. Until the application shell exists it only
// brings up logging, says so, and exits cleanly.

#include <cstdio>

#include "base/log.h"

int main() {
    static const auto log = vopa::Logger::Instance()->GetComponent("main");
    VOPA_LOG_INFO(log, "Client started");
    std::puts("Vopa Desktop client: the runtime foundation is initialised; no user interface is built yet.");
    return 0;
}
