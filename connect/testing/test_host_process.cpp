/*
 * Runs the Python test host as a child process and follows the events it prints. The command line
 * carries the service's port, CA file and token, with the caller's options last. WaitForEvent
 * consumes lines as it goes, so events must be awaited in the order the host prints them.
 */
#include "connect/testing/test_host_process.h"

namespace vopa::testing {
namespace {

std::vector<std::string> CommandLine(const FakeConnectService& service, const std::string& token,
                                     const std::vector<std::string>& options) {
    // The inline script puts the peers directory first on the module path and runs test_host as
    // the main module; what follows the script reaches it as its arguments.
    std::vector<std::string> arguments = {
        VOPA_SYSTEM_PYTHON3, "-B", "-c",
        "import runpy, sys; sys.path.insert(0, '" VOPA_PEERS_DIR "'); "
        "runpy.run_module('test_host', run_name='__main__', alter_sys=True)",
        "--service-port", std::to_string(service.port()), "--ca", service.caFile(), "--token", token};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

}  // namespace

TestHostProcess::TestHostProcess(const FakeConnectService& service, const std::string& token,
                                 const std::vector<std::string>& options)
    : process_(CommandLine(service, token, options)) {}

bool TestHostProcess::WaitForEvent(const std::string& event, std::chrono::milliseconds limit) {
    // One deadline covers the whole wait, so other events do not extend it: after 10 of 30
    // seconds, the next read gets 20.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const auto line = process_.ReadLine(left);
        if (!line) return false;
        lines_.push_back(*line);
        if (*line == event) return true;
    }
}

}  // namespace vopa::testing
