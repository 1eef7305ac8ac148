/*
 * Lets C callers receive libwebrtc's log lines. A created hook adds its sink to libwebrtc at the
 * chosen severity and removes it on destruction; in between, libwebrtc calls the sink, which trims
 * and redacts the line and passes it with its level to the registered callback. Lines arrive on
 * whichever thread logs them. The two setters act on libwebrtc's process-wide logging state and
 * need no hook.
 */
#include <optional>
#include <string>

#include "platform/rtc/log_redaction.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/logging.h"

namespace vopa::platform::xrtc {
namespace {

std::optional<rtc::LoggingSeverity> Severity(int32_t level) {
    switch (level) {
        case XRTC_LOG_NONE: return rtc::LS_NONE;
        case XRTC_LOG_ERROR: return rtc::LS_ERROR;
        case XRTC_LOG_WARNING: return rtc::LS_WARNING;
        case XRTC_LOG_INFO: return rtc::LS_INFO;
        case XRTC_LOG_VERBOSE: return rtc::LS_VERBOSE;
        // Kept apart from LS_NONE, which is a valid request for silence: Create answers an unknown
        // level with null, and the debug setter ignores it.
        default: return std::nullopt;
    }
}

int32_t Level(rtc::LoggingSeverity severity) {
    switch (severity) {
        case rtc::LS_VERBOSE: return XRTC_LOG_VERBOSE;
        case rtc::LS_INFO: return XRTC_LOG_INFO;
        case rtc::LS_WARNING: return XRTC_LOG_WARNING;
        default: return XRTC_LOG_ERROR;
    }
}

// Hands libwebrtc's lines to one registration, without their line breaks
// and without the secrets libwebrtc writes into some of them.
class LogLines final : public rtc::LogSink {
public:
    using rtc::LogSink::OnLogMessage;
    void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity, const char*) override {
        OnLogMessage(message, severity);
    }
    void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) override {
        // Searching from the end drops just the trailing breaks: "abc\r\n" gives end 2 and the
        // line "abc", while a break in the middle stays.
        const size_t end = message.find_last_not_of("\r\n");
        const std::string line = RedactSecrets(end == std::string::npos ? std::string() : message.substr(0, end + 1));
        onLog.Invoke(line.c_str(), Level(severity));
    }
    void OnLogMessage(const std::string& message) override { OnLogMessage(message, rtc::LS_INFO); }

    CallbackSlot<const char*, int32_t> onLog{false};
};

}  // namespace
}  // namespace vopa::platform::xrtc

struct XRTC_LoggingOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_LoggingOpaque(rtc::LoggingSeverity severity) : attached_(severity != rtc::LS_NONE) {
        if (attached_) rtc::LogMessage::AddLogToStream(&lines, severity);
    }
    // The body runs before lines is destroyed, so libwebrtc does not keep a pointer to a sink that
    // is gone.
    ~XRTC_LoggingOpaque() override {
        if (attached_) rtc::LogMessage::RemoveLogToStream(&lines);
    }

    vopa::platform::xrtc::LogLines lines;

private:
    const bool attached_;
};

extern "C" {

XRTC_LoggingOpaque* XRTC_Logging_Create(int32_t level) {
    const auto severity = vopa::platform::xrtc::Severity(level);
    return severity ? vopa::platform::xrtc::HandOver(vopa::platform::xrtc::Make<XRTC_LoggingOpaque>(*severity))
                    : nullptr;
}

void XRTC_Logging_SetLogToDebugSeverity(int32_t level) {
    if (const auto severity = vopa::platform::xrtc::Severity(level)) rtc::LogMessage::LogToDebug(*severity);
}

void XRTC_Logging_SetLogThreadID(int32_t enabled) { rtc::LogMessage::LogThreads(enabled != 0); }

// The result stands for the registration; releasing it ends the calls.
void* XRTC_AddCallback_Logging_OnLog(XRTC_LoggingOpaque* logging, void* context, XRTC_Logging_OnLog_Fn function) {
    return logging && function ? logging->lines.onLog.Register(context, function) : nullptr;
}

}
