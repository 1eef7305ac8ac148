#pragma once

#include <memory>
#include <string>

#include "rtc_base/logging.h"

namespace vopa {

class LogComponent;

// The process-wide "wrtc" component that libwebrtc's own log lines go to.
const std::shared_ptr<LogComponent>& WrtcLogComponent();

// libwebrtc's log sink: each line goes to "wrtc" at info level, without its
// trailing white space and the secrets of the descriptions it quotes, while
// that component logs info.
class ConnectVopaRtcLogging : public rtc::LogSink {
public:
    void OnLogMessage(const std::string& message) override;
};

// The lowest severity libwebrtc should produce for a "wrtc" level: info at
// debug level and below, warnings by default, nothing when logging is off.
rtc::LoggingSeverity WebrtcLogSeverityFor(int32_t wrtcLevel);

// Routes libwebrtc's logging to "wrtc", read at the component's level now,
// and keeps it off the console.
void InstallWebrtcLogging();

// Once per process, whoever calls first (others wait until it is done): the
// log routing, OpenSSL for libwebrtc's TLS adapter, and libwebrtc's random
// generator.
void InitializeWebrtcSupport();

}  // namespace vopa
