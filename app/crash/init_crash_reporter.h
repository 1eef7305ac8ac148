#pragma once

namespace vopa {

// Starts the crash reporter of this process as the client does: the install
// id ("CrashReporterId", made once as a fresh UUID and kept), the
// application name "vopa-pc-viewer", the build's app secret and the
// top-level log component. In the upload copy a crash starts no new copy.
void InitCrashReporter(bool uploadMode);

}  // namespace vopa
