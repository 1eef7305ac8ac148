#pragma once

#include <QString>
#include <string>

namespace vopa {

// The application name inside the per-user folders; empty until
// InitLogging sets it at start-up, before other threads run.
void SetApplicationName(std::string name);
const std::string& ApplicationName();

// The log folder, separators "/", not created and not normalised:
// per user "<local app data>/Vopa Desktop/<application name>/Logs", or beside
// the program "<program folder>/../Logs". Where the local app data folder or
// the program path is unknown, the temporary-files folder stands in.
std::string LogDirectoryPath(bool besideProgram);
QString LogDirectory();

// "<log folder>/crashdumps" of location 0 (per user) or 1 (beside the
// program), made with its missing parents; a failure is left to whoever
// writes there first.
QString CrashDumpDirectoryFor(int location);
QString CrashDumpDirectory();

}  // namespace vopa
