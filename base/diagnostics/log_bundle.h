#pragma once

#include <string>

namespace vopa {

// The name of the archive CreateLogBundle writes.
inline constexpr char kLogBundleFileName[] = "VopaDesktopWindowsLogs.zip";

// Archives `logFolder` with everything below it (see ZipAddDirectory) into
// kLogBundleFileName inside a new owner-only folder in the temporary-files
// folder, and stores that folder's path in `bundleFolder` to be shown to the
// user. False, with nothing left behind, when the archive cannot be made.
bool CreateLogBundle(const std::string& logFolder, std::string& bundleFolder);

}  // namespace vopa
