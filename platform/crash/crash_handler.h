#pragma once

#include <string>
#include <vector>

namespace vopa::platform {

struct CrashHandlerSettings {
    // Where the one dump of this process goes; made 0600 and never
    // overwritten (O_EXCL).
    std::string dumpPath;
    // The program started after the dump is written, with these arguments
    // (argv[1] on); empty for none.
    std::string relaunchProgram;
    std::vector<std::string> relaunchArguments;
};

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP on an
// alternate stack, writes a minidump of the crashing thread, starts the
// relaunch program, then restores the earlier actions and raises the signal
// again, so that the process ends as it would have. Everything the handler
// needs is made here; the handler itself allocates nothing and takes no lock.
// A second call replaces the first; false when the handlers could not be set.
bool InstallCrashHandler(const CrashHandlerSettings& settings);

// Restores the actions that were in place before InstallCrashHandler.
void RemoveCrashHandler();

}  // namespace vopa::platform
