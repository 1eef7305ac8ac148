/*
 * Hands process start, executable path and session questions to the platform layer, adding only a
 * bool result and a TRACE line for a failed start.
 */
#include "base/system/process.h"

#include "base/logging/log.h"
#include "platform/process.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& ProcessLog() {
    static const auto log = Logger::Instance()->GetComponent("ps");
    return log;
}

}  // namespace

bool CreateProcessWithArgs(const std::string& program, const std::vector<std::string>& arguments) {
    const int error = platform::StartProcess(program, arguments);
    // The code is printed in hexadecimal, so error 2 reads "0x2".
    if (error != 0) VOPA_LOG_TRACE(ProcessLog(), "Could not create process: 0x{:x}", error);
    return error == 0;
}

std::string GetModulePath() { return platform::ExecutablePath(); }

bool IsServiceProcess() { return !platform::IsInLoginSession(); }

}  // namespace vopa
