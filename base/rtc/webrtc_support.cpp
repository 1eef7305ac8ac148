/*
 * Feeds libwebrtc's log lines into the application's logger and starts the library's global state.
 * InitializeWebrtcSupport runs the setup one time; from then on libwebrtc calls OnLogMessage for
 * lines that pass the severity chosen at installation. A later change of the component's level
 * does not move that threshold until InstallWebrtcLogging runs again.
 */
#include "base/rtc/webrtc_support.h"

#include <cctype>
#include <mutex>
#include <string_view>

#include "base/logging/log.h"
#include "base/logging/logger.h"
#include "platform/rtc/log_redaction.h"
#include "rtc_base/helpers.h"
#include "rtc_base/ssl_adapter.h"

namespace vopa {

const std::shared_ptr<LogComponent>& WrtcLogComponent() {
    static const std::shared_ptr<LogComponent> component = Logger::Instance()->GetComponent("wrtc");
    return component;
}

void ConnectVopaRtcLogging::OnLogMessage(const std::string& message) {
    std::string_view text = message;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // Lines may quote session descriptions; their secrets stay out of the log.
    VOPA_LOG_INFO(WrtcLogComponent(), "{}", platform::RedactSecrets(std::string(text)));
}

rtc::LoggingSeverity WebrtcLogSeverityFor(int32_t wrtcLevel) {
    // Levels strictly between Debug and Off fall through both checks to warnings; 40 to 60 do so
    // in the test.
    if (wrtcLevel <= static_cast<int32_t>(LogLevel::Debug)) return rtc::LS_INFO;
    if (wrtcLevel >= static_cast<int32_t>(LogLevel::Off)) return rtc::LS_NONE;
    return rtc::LS_WARNING;
}

void InstallWebrtcLogging() {
    // Registered once and kept: libwebrtc may log from any of its threads
    // until the process ends.
    static ConnectVopaRtcLogging* const sink = new ConnectVopaRtcLogging;
    // Removing first keeps a repeated call from registering the sink twice, which would log each
    // line twice.
    rtc::LogMessage::RemoveLogToStream(sink);
    rtc::LogMessage::AddLogToStream(sink, WebrtcLogSeverityFor(WrtcLogComponent()->level()));
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
}

void InitializeWebrtcSupport() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Logging goes first so that lines logged by the next two calls already reach the sink.
        InstallWebrtcLogging();
        rtc::InitializeSSL();
        rtc::InitRandom(0);
    });
}

}  // namespace vopa
