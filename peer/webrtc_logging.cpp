/*
 * Feeds libwebrtc's log lines into the "wrtc" component and sets up the library's TLS and random
 * generator. The component's level decides the severity at which the stream is registered, and
 * OnLogMessage then cleans each line it receives.
 */
#include "peer/webrtc_logging.h"

#include <cctype>
#include <mutex>

#include "base/logging/log.h"
#include "platform/xrtc/log_redaction.h"
#include "rtc_base/helpers.h"
#include "rtc_base/ssl_adapter.h"

namespace vopa {

const std::shared_ptr<LogComponent>& WrtcLogComponent() {
    static const std::shared_ptr<LogComponent> component = Logger::Instance()->GetComponent("wrtc");
    return component;
}

rtc::LoggingSeverity WebrtcLogSeverity(int32_t componentLevel) {
    switch (componentLevel) {
        case LogLevel::Sensitive:
        case LogLevel::Trace:
        // Info is not among these cases: at that level only libwebrtc's warnings and errors come
        // through.
        case LogLevel::Debug: return rtc::LS_INFO;
        case LogLevel::Off: return rtc::LS_NONE;
        default: return rtc::LS_WARNING;
    }
}

}  // namespace vopa

void ConnectVopaRtcLogging::OnLogMessage(const std::string& message) {
    // A line of white space only ends at 0 and is logged as empty text.
    size_t end = message.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(message[end - 1]))) --end;
    const auto& log = vopa::WrtcLogComponent();
    // Checked first, so a disabled level costs no redaction.
    if (!log->IsEnabled(vopa::LogLevel::Info)) return;
    log->Log(vopa::LogLevel::Info, "{}", vopa::platform::xrtc::RedactSecrets(message.substr(0, end)));
}

void InstallWebrtcLogging() {
    const rtc::LoggingSeverity severity = vopa::WebrtcLogSeverity(vopa::WrtcLogComponent()->level());
    // Kept for the life of the process: libwebrtc may log until the end.
    static ConnectVopaRtcLogging* const stream = new ConnectVopaRtcLogging;
    // Removing the stream first keeps a repeated call from registering it twice, and lets that
    // call apply a changed level.
    rtc::LogMessage::RemoveLogToStream(stream);
    if (severity != rtc::LS_NONE) rtc::LogMessage::AddLogToStream(stream, severity);
    // Nothing to the console.
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
}

void InitializeWebrtcSupport() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Logging goes first, so that messages from the TLS setup already reach it.
        InstallWebrtcLogging();
        rtc::InitializeSSL();
        rtc::InitRandom(nullptr, 0);
    });
}
