#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "rtc_base/logging.h"

namespace vopa {

// The process-wide component "wrtc" of libwebrtc's own log lines.
const std::shared_ptr<LogComponent>& WrtcLogComponent();

// The least severity libwebrtc writes to the log for a "wrtc" level.
rtc::LoggingSeverity WebrtcLogSeverity(int32_t componentLevel);

}  // namespace vopa

// libwebrtc's log stream: each line goes to "wrtc" at info, without its
// trailing white space and without the secrets of the descriptions it quotes.
class ConnectVopaRtcLogging final : public rtc::LogSink {
public:
    using rtc::LogSink::OnLogMessage;
    void OnLogMessage(const std::string& message) override;
};

// Once per process: libwebrtc's logging into ours, its TLS and its random
// generator. Concurrent callers wait until the first has finished.
void InitializeWebrtcSupport();
// Called by InitializeWebrtcSupport.
void InstallWebrtcLogging();
