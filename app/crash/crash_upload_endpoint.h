#pragma once

#include <QUrl>

#include <memory>
#include <string>

namespace vopa {

class LogComponent;

// The crash service's log-ingestion address: "https://<host>/logs?Api-Version=1.0.0"
// on the build's host, or on the base address that VOPA_CRASH_ADDR gives
// (with a warning line, as the service overrides have). Dumps hold stack
// memory, so plain http is taken only for a loopback host; any other
// override is refused with an error line and the build's address stays.
QUrl CrashUploadUrl(const std::shared_ptr<LogComponent>& log, const std::string& buildHost);

}  // namespace vopa
