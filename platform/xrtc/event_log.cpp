/*
 * Lets the program receive a connection's RTC event log through C callbacks. The program creates
 * an output object, registers callbacks on it, and starts the log with it. An adapter handed to
 * libwebrtc then turns the library's output calls into calls to the matching callback slots.
 */
#include <memory>

#include "api/rtc_event_log_output.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/peer_connection.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/xrtc.h"

// The program's event-log sink; the caller owns its registrations.
struct XRTC_EventLogOutputOpaque final : vopa::platform::xrtc::Object {
    vopa::platform::xrtc::CallbackSlot<const uint8_t*, size_t> onWrite{false};
    vopa::platform::xrtc::CallbackSlot<bool*> isActive{false};
    vopa::platform::xrtc::CallbackSlot<> onFlush{false};
};

namespace vopa::platform::xrtc {
namespace {

// Owned by the library once the log starts; it reaches the program's callbacks through the output
// object alone.
class ProgramEventLogOutput final : public webrtc::RtcEventLogOutput {
public:
    explicit ProgramEventLogOutput(rtc::scoped_refptr<XRTC_EventLogOutputOpaque> output) : output_(std::move(output)) {}

    bool IsActive() const override {
        // Stays false when no callback answers, so an output without an IsActive callback counts
        // as inactive.
        bool active = false;
        output_->isActive.Invoke(&active);
        return active;
    }

    bool Write(absl::string_view bytes) override {
        // The bytes are not null-terminated and stay valid only during the call, so a callback has
        // to copy what it keeps.
        output_->onWrite.Invoke(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return true;
    }

    void Flush() override { output_->onFlush.Invoke(); }

private:
    // Holds a reference, so the program may release its handle while the log still runs.
    const rtc::scoped_refptr<XRTC_EventLogOutputOpaque> output_;
};

}  // namespace
}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_EventLogOutputOpaque* XRTC_EventLogOutput_Create(void*) {
    return HandOver(Make<XRTC_EventLogOutputOpaque>());
}

// A null output or function registers nothing and yields null.
void* XRTC_AddCallback_EventLogOutput_OnWrite(XRTC_EventLogOutputOpaque* output, void* context,
                                              XRTC_EventLogOutput_OnWrite_Fn function) {
    return output && function ? output->onWrite.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_EventLogOutput_IsActive(XRTC_EventLogOutputOpaque* output, void* context,
                                               XRTC_EventLogOutput_IsActive_Fn function) {
    return output && function ? output->isActive.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_EventLogOutput_OnFlush(XRTC_EventLogOutputOpaque* output, void* context,
                                              XRTC_EventLogOutput_OnFlush_Fn function) {
    return output && function ? output->onFlush.Register(context, function) : nullptr;
}

XRTC_ErrorOpaque* XRTC_StartRtcEventLog(XRTC_PeerConnectionOpaque* connection, XRTC_EventLogOutputOpaque* output,
                                        int64_t output_period_ms) {
    if (!connection || !output) return Fail("no connection or output");
    if (connection->closed()) return Fail("peer connection closed");
    if (output_period_ms <= 0) return Fail("output period not positive");
    // Wrapping the raw pointer adds a reference of the sink's own; the caller keeps the one it
    // has.
    auto sink = std::make_unique<vopa::platform::xrtc::ProgramEventLogOutput>(
        rtc::scoped_refptr<XRTC_EventLogOutputOpaque>(output));
    return connection->connection().StartRtcEventLog(std::move(sink), output_period_ms)
               ? nullptr
               : Fail("event log not started");
}

}
