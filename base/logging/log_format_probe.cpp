// Compiled only by the log_format_probe tests, never built into a library:
// each LOG_FORMAT_PROBE_* case adds one call whose literal format does not fit
// its arguments, which must stop the compilation. Without a case it compiles.

#include <memory>
#include <ostream>
#include <string>

#include "base/logging/log.h"

namespace {

struct Streamable {};
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Streamable&) { return out << "streamable"; }

}  // namespace

void LogFormatProbe(const std::shared_ptr<vopa::LogComponent>& log, const std::string& runtimeFormat) {
    VOPA_LOG_INFO(log, "{} of {:>4} {:d} {}", "one", std::string("two"), 3, Streamable{});
    VOPA_LOG_INFO(log, fmt::runtime(runtimeFormat), 1);
#if defined(LOG_FORMAT_PROBE_MISSING_ARGUMENT)
    VOPA_LOG_INFO(log, "{} of {}", 1);
#elif defined(LOG_FORMAT_PROBE_NUMBER_FORMAT_FOR_TEXT)
    VOPA_LOG_INFO(log, "{:d}", "one");
#elif defined(LOG_FORMAT_PROBE_NUMBER_FORMAT_FOR_STREAMED)
    VOPA_LOG_INFO(log, "{:d}", Streamable{});
#elif defined(LOG_FORMAT_PROBE_UNCLOSED_BRACE)
    log->Log(vopa::LogLevel::Info, "x {", 7);
#endif
}
