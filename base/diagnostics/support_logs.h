#pragma once

#include <string>

namespace vopa {

// Where the logs of the support text are: the per-user log folder (agent
// and viewer logs) and the folder beside the program (service logs).
struct SupportLogFolders {
    std::string user;
    std::string service;
};

// The support text attached to crash reports: the ends of the newest agent,
// service and viewer logs (see ReadLatestLog), each after its header
// ("---Agent Log---", "---Service Logs---", "---Viewer Logs---") and
// followed by a blank line, then anonymised with the current account name
// `accountName` (see LogAnonymizer). A log file of zero bytes leaves its
// section out; a missing one reads "Not available".
std::string CollectSupportLogs(const SupportLogFolders& folders, const std::string& accountName);

// The same from this program's own log folders (LogDirectoryPath) for the
// account running it.
std::string CollectSupportLogs();

}  // namespace vopa
