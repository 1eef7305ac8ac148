#pragma once

#include <QString>

namespace vopa {

// Start-up set-up of logging, called once on the main thread before other
// threads log: fixes the application name of the per-user folders and
// gives the process-wide logger its two sinks, the daily files
// "<stem>_YYYY_MM_DD.log" in the log folder (the newest 7 kept) and the
// watcher of the rule file "<stem>Logger.cfg" beside them.
void InitLogging(const QString& applicationName, const QString& stem);

}  // namespace vopa
