/*
 * Carries messages between a peer's stream, local subscribers and other controls. ProcessMessage
 * is the way in: it hands a unit's peer message and event to handlers that update stored state and
 * raise signals, writes its outgoing message through Send, then passes on a copy with this
 * control's id added to the route. ForceDisconnect and its neighbours build an event and feed it
 * to the same handlers, so local and received events take one path. The stream and the stored
 * state are used without a lock, while the runner pointer and its released flag are shared between
 * threads under runnerMutex_.
 */
#include "session/control/rtc_control.h"

#include <algorithm>
#include <utility>

#include "base/logging/log.h"
#include "base/streams/byte_output_stream.h"
#include "proto/frame_writer.h"

namespace vopa {

// The id is copied into the log attributes before the last initialiser moves it away. This works
// because log_ is declared ahead of connectionId_ in the class, and declaration order decides, so
// keep it when reordering members.
RtcControl::RtcControl(const std::shared_ptr<LogComponent>& parentLog, std::string connectionId)
    : log_(parentLog->CreateChild("rtc_control", {{"cid", connectionId}})),
      logState_(log_->CreateChild("rtc_control_state")),
      logEvents_(log_->CreateChild("rtc_control_events")),
      logPeerIn_(log_->CreateChild("rtc_control_peer_in")),
      logPeerOut_(log_->CreateChild("rtc_control_peer_out")),
      connectionId_(std::move(connectionId)) {
    accessMask_.SignalChanged.connect(this, &RtcControl::OnAccessMaskChanged);
}

RtcControl::~RtcControl() = default;

// With no stream and localDelivery false, the result is true although nothing was delivered.
// ProcessMessage passes false because it forwards the whole unit itself, and local delivery would
// emit the message a second time.
bool RtcControl::Send(const rtcproto::ControlPeer& message, bool localDelivery) {
    if (outputStream_) return WriteFrame(message);
    if (!localDelivery) return true;
    if (!HasRoutingSubscribers()) {
        VOPA_LOG_WARN(log_, "Dropping message - stream not available");
        return false;
    }
    rtcproto::ControlPeerAndEvent unit;
    // Should a subscriber feed this unit back into ProcessMessage, IsOnRoute finds the id and the
    // unit is dropped.
    unit.add_route(connectionId_);
    *unit.mutable_peer_out() = message;
    EmitUnit(unit);
    return true;
}

// Needs a stream, which Send has checked. False means that the message could not be encoded or
// that the stream's Write failed.
bool RtcControl::WriteFrame(const rtcproto::ControlPeer& message) {
    if (logPeerOut_->IsEnabled(LogLevel::Debug)) LogMessageSummary(message, message.ByteSizeLong());
    // One buffer per frame, so that the stream sees one write per message.
    const std::optional<std::string> frame = proto::EncodeFrame(message);
    if (!frame) return false;
    return outputStream_->Write(frame->data(), frame->size());
}

// Each listed part that is present adds its word and a space. Size 12 with auth and ping gives "12
// bytes Auth Ping ", and a client part with input and clipboard gives "DesktopClient ( Input Clip
// )".
void RtcControl::LogMessageSummary(const rtcproto::ControlPeer& message, size_t size) {
    const auto word = [](bool present, const char* text) { return std::string(present ? text : ""); };
    std::string client;
    if (message.has_desktop_client()) {
        const auto& part = message.desktop_client();
        client = fmt::format("DesktopClient ( {}{}{}{}{}{})", word(part.has_input(), "Input "),
                             word(part.has_clipboard(), "Clip "),
                             word(part.has_pointer_updates_request(), "PtrUpdateReq "),
                             word(part.has_capture_display(), "SetDesCapdDisp "),
                             word(part.has_add_media_stream(), "AddDeskStream "),
                             word(part.has_virtual_display_control(), "VDispCtrl "));
    }
    VOPA_LOG_DEBUG(logPeerOut_, "{} bytes {}{}{}{}{}{}{}{}{}", size, word(message.has_auth(), "Auth "),
                   word(message.has_error(), "Error "), word(message.has_ping(), "Ping "),
                   word(message.has_stats(), "Stats "), word(message.has_peer_info(), "PeerInfo "),
                   word(message.has_media_control(), "MediaControl "),
                   word(message.has_multi_partner(), "Multipartner "), client,
                   word(message.has_desktop_server(), "DesktopServer "));
}

bool RtcControl::HasRoutingSubscribers() {
    return !SignalControlPeerAndEvent.is_empty() || OnControlPeerAndEvent.has_targets();
}

// The sigslot slots come first and get a writable reference, so a change they make to the unit is
// what OnControlPeerAndEvent then passes on.
void RtcControl::EmitUnit(rtcproto::ControlPeerAndEvent& unit) {
    SignalControlPeerAndEvent(this, unit);
    OnControlPeerAndEvent(unit);
}

bool RtcControl::IsOnRoute(const rtcproto::ControlPeerAndEvent& unit) const {
    return std::find(unit.route().begin(), unit.route().end(), connectionId_) != unit.route().end();
}

// The route lists the controls a unit has been through. A unit with route [a] reaching control b
// is handled and forwarded as [a, b]; if it then comes back to a, it is dropped before any handler
// runs.
void RtcControl::ProcessMessage(const rtcproto::ControlPeerAndEvent& unit) {
    if (IsOnRoute(unit)) {
        VOPA_LOG_ERROR(log_, "Dropping message that has already been processed by control: {}", connectionId_);
        return;
    }
    if (unit.has_peer_in()) HandlePeerMessage(unit.peer_in());
    if (unit.has_event()) HandleControlEvent(unit.event(), false);
    if (unit.has_peer_out()) Send(unit.peer_out(), false);
    if (!HasRoutingSubscribers()) return;
    rtcproto::ControlPeerAndEvent forwarded = unit;
    forwarded.add_route(connectionId_);
    EmitUnit(forwarded);
}

void RtcControl::ForceDisconnect(const rtcproto::ErrorMesg& error, const std::string& reason) {
    VOPA_LOG_INFO(log_, "Forcing disconnect: {} - Error: {}", reason, static_cast<int>(error.code()));
    rtcproto::ControlEvent event;
    *event.mutable_force_disconnect()->mutable_error() = error;
    HandleControlEvent(event, true);
}

void RtcControl::NotifySessionPropertiesChanged() {
    rtcproto::ControlEvent event;
    // The event has no content to fill in; asking for the mutable part marks it present, which is
    // what HandleStateEvents tests.
    event.mutable_session_properties_changed();
    HandleControlEvent(event, true);
}

void RtcControl::RecordStats(const rtcproto::StatsMesg& stats) {
    rtcproto::ControlEvent event;
    *event.mutable_record_stats() = stats;
    HandleControlEvent(event, true);
}

void RtcControl::SetRunner(ThreadRunner* runner) {
    std::lock_guard lock(runnerMutex_);
    runner_ = runner;
}

ThreadRunner* RtcControl::runner() const {
    std::lock_guard lock(runnerMutex_);
    return runner_;
}

void RtcControl::RunOnRunner(ThreadRunner::Task task) {
    {
        std::lock_guard lock(runnerMutex_);
        // After release a null runner must not be taken for "no runner set", which would run the
        // task on the calling thread.
        if (runnerReleased_) return;
        if (runner_ != nullptr && !runner_->IsCurrentThread()) {
            // Under the lock, so the session cannot let go of the runner meanwhile.
            runner_->RunAsync(std::move(task));
            return;
        }
    }
    // Runs outside the lock, because the mutex is not recursive and a task that calls runner() or
    // RunOnRunner would otherwise lock it twice.
    task();
}

// Release is final: SetRunner does not clear the flag, so tasks are still dropped if a runner is
// set later.
void RtcControl::ReleaseRunner() {
    std::lock_guard lock(runnerMutex_);
    runner_ = nullptr;
    runnerReleased_ = true;
}

// Connections on OnControlPeerAndEvent stay, so CanSend can still be true afterwards.
void RtcControl::ResetOutputStream() {
    outputStream_ = nullptr;
    SignalControlPeerAndEvent.disconnect_all();
}

// Parts that are absent keep their stored values, and a message part that is present replaces the
// stored one whole. The desktop parts are stored without raising their own change signals;
// OnStateApplied follows once at the end, even for an empty state, when the getters already return
// the new values.
void RtcControl::ApplyState(const rtcproto::ControlEvent_ControlSetStateEvent& state) {
    VOPA_LOG_DEBUG(logState_, "Control state applying state");
    if (state.has_access_mask()) {
        VOPA_LOG_DEBUG(logState_, "   AccessMask: {}", state.access_mask());
        accessMask_.SetBits(state.access_mask());
    }
    if (state.has_display_config()) {
        VOPA_LOG_DEBUG(logState_, "   DisplayConfig: Current Display: {}", state.display_config().current_display_id());
        displayConfig_.CopyFrom(state.display_config());
    }
    if (state.has_set_display()) {
        VOPA_LOG_DEBUG(logState_, "   SetDisplayMesg: Received");
        setDisplay_.CopyFrom(state.set_display());
    }
    if (state.has_pointer_updates_request()) {
        VOPA_LOG_DEBUG(logState_, "   SetLastPushPointerUpdate: Received");
        pointerUpdatesRequest_.CopyFrom(state.pointer_updates_request());
    }
    if (state.has_physical_screen_control()) {
        VOPA_LOG_DEBUG(logState_, "   SetLastPhsysicalScreenControl: Received");
        physicalScreenControl_.CopyFrom(state.physical_screen_control());
    }
    if (state.has_virtual_display_control()) {
        VOPA_LOG_DEBUG(logState_, "   SetLastVirtualDisplayControl: Received");
        virtualDisplayControl_.CopyFrom(state.virtual_display_control());
    }
    if (state.has_active_connections()) {
        VOPA_LOG_DEBUG(logState_, "   ActievConnectionsInfos ({}): Received", state.active_connections().connections_size());
        activeConnections_.CopyFrom(state.active_connections());
    }
    if (state.has_audio_capture_device()) {
        VOPA_LOG_DEBUG(logState_, "   SetAudioCaptureDevice: Received");
        audioCaptureDevice_.CopyFrom(state.audio_capture_device());
    }
    if (state.has_full_range_color()) {
        VOPA_LOG_DEBUG(logState_, "   FullRangeColor: Received");
        fullRangeColor_ = state.full_range_color();
    }
    if (state.has_retina_capture()) {
        VOPA_LOG_DEBUG(logState_, "   RetinaCapture: Received");
        retinaCapture_ = state.retina_capture();
    }
    if (state.has_encoding_format()) {
        VOPA_LOG_DEBUG(logState_, "   EncodingFormat: Received");
        encodingFormat_ = state.encoding_format();
    }
    OnStateApplied();
}

void RtcControl::OnAccessMaskChanged(AccessMask& mask) {
    SignalAccessMaskChanged(this);
    // Without this check Send would fall back to local delivery and hand the auth message to the
    // routing subscribers.
    if (!outputStream_) return;
    rtcproto::ControlPeer message;
    message.mutable_auth()->set_access_mask(mask.bits());
    Send(message);
}

}  // namespace vopa
