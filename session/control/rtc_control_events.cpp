// Local control events: each part present is logged, stored where it carries
// state and published, in a fixed order that is not the field order.

#include "base/logging/log.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

// The text stays unset when the event has none, and flag_6 counts only together with a text. An
// event without text_2 and with flag_6 false therefore yields flag6 true, while the same event
// with a text yields false.
RtcControl::AuthInfo ToAuthInfo(const rtcproto::ControlEvent_AuthSucceededEvent& event) {
    RtcControl::AuthInfo info;
    info.kind = static_cast<int32_t>(event.value_1());
    if (event.has_text_2()) info.text = event.text_2();
    info.access = event.access_mask();
    info.flag5 = event.flag_5();
    info.flag6 = info.text ? event.flag_6() : true;
    return info;
}

}  // namespace

// Local subscribers are served before the event goes on to other controls. ProcessMessage passes
// forward as false, since it forwards the whole unit and the event would otherwise go out twice.
// The subscriber check comes after the handlers, so it sees connections that a slot has just added
// or removed.
void RtcControl::HandleControlEvent(const rtcproto::ControlEvent& event, bool forward) {
    HandleStateEvents(event);
    HandleDesktopEvents(event);
    HandleSessionEvents(event);
    if (!forward || !HasRoutingSubscribers()) return;
    rtcproto::ControlPeerAndEvent unit;
    // Marks the event as handled here, so that ProcessMessage drops it if it is routed back to
    // this control.
    unit.add_route(connectionId_);
    *unit.mutable_event() = event;
    EmitUnit(unit);
}

void RtcControl::HandleStateEvents(const rtcproto::ControlEvent& event) {
    if (event.has_display_config_changed()) {
        // The event is const but the slots take a writable reference, so they get this copy. It is
        // stored before they run: a slot that reads displayConfig() sees the new configuration,
        // and a slot's edits reach neither the stored one nor the event.
        rtcproto::DisplayConfigMesg config = event.display_config_changed().display_config();
        VOPA_LOG_DEBUG(logEvents_, "Display config changed - current display:{}. Subscribers: {}",
                       config.current_display_id(), !SignalDisplayConfigChanged.is_empty());
        displayConfig_.CopyFrom(config);
        SignalDisplayConfigChanged(this, config);
    }
    if (event.has_force_disconnect()) {
        // The value logged is whether there is a subscriber at all, not how many there are.
        VOPA_LOG_DEBUG(logEvents_, "Forced Disconnect: Subscribers: {}", !SignalForceDisconnect.is_empty());
        rtcproto::ErrorMesg error = event.force_disconnect().error();
        SignalForceDisconnect(this, error);
    }
    if (event.has_suppress_duplicate_frames()) {
        VOPA_LOG_DEBUG(logEvents_, "Suppress Duplicate Frames. Subscribers: {}",
                       OnSuppressDuplicateFrames.has_targets());
        OnSuppressDuplicateFrames(event.suppress_duplicate_frames().suppress());
    }
    if (event.has_session_properties_changed()) {
        VOPA_LOG_DEBUG(logEvents_, "Session Properties Updated. Subscribers: {}",
                       !SignalSessionPropertiesChanged.is_empty());
        SignalSessionPropertiesChanged(this);
    }
    if (event.has_local_access_mask_changed()) {
        VOPA_LOG_DEBUG(logEvents_, "Local Access Mask Changed. Subscribers: {}", !SignalAccessMaskChanged.is_empty());
        // Set directly: the mask's own change signal would tell the peer.
        accessMask_.SetBits(event.local_access_mask_changed().access_mask());
        // Local listeners are told here, as OnAccessMaskChanged does, but without its auth message
        // to the peer.
        SignalAccessMaskChanged(this);
    }
    if (event.has_control_ready()) OnControlReady();
    if (event.has_control_get_state()) {
        const std::string& requester = event.control_get_state().requester_id();
        VOPA_LOG_DEBUG(logState_, "Control state requested by: {}", requester);
        // This control does not answer the request itself. A subscriber that wants to reply can
        // send a control_set_state whose target_id is the requester's id.
        OnStateRequested(requester);
    }
    if (event.has_control_set_state()) {
        const auto& state = event.control_set_state();
        VOPA_LOG_DEBUG(logState_, "Control state set for: {}", state.target_id());
        // Such an event can pass through several controls, and only the one it names applies it.
        // With target "b", control "a" logs the event and leaves its state alone, while
        // ProcessMessage still forwards the unit.
        if (state.target_id() == connectionId_) ApplyState(state);
    }
}

// Nothing is stored here; the parts are just published. Those sent through sigslot are copied
// first, because their slots take a writable reference and the same event may still be forwarded.
void RtcControl::HandleDesktopEvents(const rtcproto::ControlEvent& event) {
    if (event.has_input_injector_control()) {
        VOPA_LOG_DEBUG(logEvents_, "Inject control. Subscribers: {}", !SignalInputInjectorControl.is_empty());
        auto part = event.input_injector_control();
        SignalInputInjectorControl(this, part);
    }
    if (event.has_local_mouse()) {
        VOPA_LOG_DEBUG(logEvents_, "Local Mouse Moved");
        // The mouse event and flag_2 travel as separate arguments, so subscribers do not see the
        // enclosing event part.
        OnLocalMouse(event.local_mouse().mouse_event(), event.local_mouse().flag_2());
    }
    if (event.has_local_mouse_control()) {
        VOPA_LOG_DEBUG(logEvents_, "Local Mouse Control");
        auto part = event.local_mouse_control();
        SignalLocalMouseControl(this, part);
    }
    if (event.has_local_media_control()) {
        VOPA_LOG_DEBUG(logEvents_, "Local media control");
        OnLocalMediaControl(event.local_media_control());
    }
    if (event.has_display_capture_control()) {
        VOPA_LOG_DEBUG(logEvents_, "Display Capture Control Event");
        OnDisplayCaptureControl(event.display_capture_control());
    }
}

// The active connections are the one part here that is kept in the control; the others are gone
// once their subscribers have returned.
void RtcControl::HandleSessionEvents(const rtcproto::ControlEvent& event) {
    if (event.has_auth_succeeded()) {
        VOPA_LOG_DEBUG(logEvents_, "Auth Succeeded");
        // Subscribers get the converted AuthInfo, not the protobuf event. The granted access is
        // passed along in it, and accessMask_ is not changed at this point.
        OnAuthSucceeded(ToAuthInfo(event.auth_succeeded()));
    }
    if (event.has_auth_request_received()) {
        VOPA_LOG_DEBUG(logEvents_, "Auth Requested");
        OnAuthRequested();
    }
    if (event.has_restore_physical_display_config()) {
        VOPA_LOG_DEBUG(logEvents_, "Restore pyhsical display config");
        OnRestorePhysicalDisplayConfig(event.restore_physical_display_config());
    }
    if (event.has_session_closing()) {
        VOPA_LOG_DEBUG(logEvents_, "Session Closing");
        OnSessionClosing();
    }
    if (event.has_virtual_displays_reconfiguration()) {
        const bool reconfiguring = event.virtual_displays_reconfiguration().reconfiguring();
        VOPA_LOG_DEBUG(logEvents_, "Virtual display reconfiguration: {}", reconfiguring);
        OnVirtualDisplaysReconfiguration(reconfiguring);
    }
    if (event.has_record_stats()) {
        VOPA_LOG_DEBUG(logEvents_, "Record stats");
        OnRecordStats(event.record_stats());
    }
    if (event.has_request_stats()) {
        VOPA_LOG_DEBUG(logEvents_, "Request stats");
        OnRequestStats();
    }
    if (event.has_display_capture_controller_commands()) {
        VOPA_LOG_DEBUG(logEvents_, "Display Capture Controller Command");
        OnDisplayCaptureControllerCommands(event.display_capture_controller_commands());
    }
    if (event.has_active_connections()) {
        const auto& connections = event.active_connections();
        VOPA_LOG_DEBUG(logEvents_, "Active Connections Updated: {}", connections.connections_size());
        // CopyFrom replaces the list and does not merge: with three connections stored and one
        // received, one remains. It is stored before publishing, so a subscriber that calls
        // activeConnections() finds the list it was just given.
        if (&connections != &activeConnections_) activeConnections_.CopyFrom(connections);
        OnActiveConnectionInfos(connections);
    }
}

}  // namespace vopa
