// Taking apart one ControlPeer from the peer: each part goes to its own
// signal, in a fixed order that is not the field order, and parts that act on
// the desktop pass only when the access mask grants their right.

#include "base/logging/log.h"
#include "session/control/rtc_control.h"

namespace vopa {

// One message may carry several parts, and all those present are handled. Client and server parts
// come before the rest, so if a slot changes the access mask in answer to an auth part, the
// desktop parts of the same message have already been checked against the old mask.
void RtcControl::HandlePeerMessage(const rtcproto::ControlPeer& message) {
    if (message.has_desktop_client()) HandleClientPart(message.desktop_client());
    if (message.has_desktop_server()) HandleServerPart(message.desktop_server());
    HandleOtherParts(message);
}

// A refusal skips just the part being checked; the caller goes on with the next one. The mask is
// read afresh for each part, so a change made by an earlier part's slot already counts for later
// ones.
bool RtcControl::Granted(uint32_t right, const char* dropLine) {
    if (accessMask_.Grants(right)) return true;
    VOPA_LOG_ERROR(logPeerIn_, dropLine);
    return false;
}

void RtcControl::HandleClientPart(const rtcproto::DesktopClientMesg& received) {
    // Sigslot slots take the parts by writable reference: they get a copy.
    rtcproto::DesktopClientMesg part = received;
    if (part.has_input()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Desktop Input");
        if (Granted(AccessMask::kControl, "Dropping input inject because client does not have control access")) {
            // The slots work on the copy itself, so OnInput then receives the input with whatever
            // changes they made.
            SignalInput(this, *part.mutable_input());
            OnInput(part.input());
        }
    }
    if (part.has_pointer_updates_request()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Desktop Pointer updates request");
        if (Granted(AccessMask::kView, "Dropping pointer update request because client does not have access")) {
            const auto& request = part.pointer_updates_request();
            // Merged field by field, unlike the other stored parts: a request that carries just
            // pointer_updates leaves the stored flag_3 as it was. Subscribers get the request as
            // received, not the merged result, which they can read from pointerUpdatesRequest().
            if (request.has_pointer_updates()) pointerUpdatesRequest_.set_pointer_updates(request.pointer_updates());
            if (request.has_flag_3()) pointerUpdatesRequest_.set_flag_3(request.flag_3());
            OnPointerUpdatesRequest(request);
        }
    }
    if (part.has_add_media_stream()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Desktop Add Media Stream");
        if (Granted(AccessMask::kView, "Dropping request to view desktop because client does not have access")) {
            // Passed on without being stored, so a slot connected later cannot recover an earlier
            // request from the control.
            SignalAddDesktopMediaStream(this, *part.mutable_add_media_stream());
        }
    }
    if (part.has_capture_display()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Desktop set captured display");
        if (Granted(AccessMask::kView,
                    "Dropping request to set captured display because client does not have access")) {
            // Stores first, so that subscribers of OnSetCaptureDisplay can already read the new
            // values through the getters.
            HandleCaptureDisplay(part.capture_display());
            OnSetCaptureDisplay(part.capture_display());
        }
    }
    if (part.has_virtual_display_control()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Virtual display control");
        if (Granted(AccessMask::kView,
                    "Dropping virtual display control request becasue client does not have access")) {
            // Replaces the stored request whole: a field missing from this one does not keep its
            // earlier value.
            virtualDisplayControl_.CopyFrom(part.virtual_display_control());
            OnVirtualDisplayControl(part.virtual_display_control());
        }
    }
    if (part.has_clipboard()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Desktop Clipboard");
        // The clipboard has a right of its own, so a client that may view the desktop does not
        // thereby get to sync it. HandleServerPart checks the same right for the other direction.
        if (Granted(AccessMask::kClipboard,
                    "Dropping client clipboard sync request because client does not have access")) {
            SignalClientClipboard(this, *part.mutable_clipboard());
        }
    }
    if (part.has_physical_screen_control()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Physical screen control");
        if (Granted(AccessMask::kView,
                    "Dropping physcial screen control request because client does not have access")) {
            physicalScreenControl_.CopyFrom(part.physical_screen_control());
            OnPhysicalScreenControl(part.physical_screen_control());
        }
    }
    if (part.has_audio_capture_device()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Set Audio Capture Device");
        if (Granted(AccessMask::kView,
                    "Dropping set audio capture device request because client does not have access")) {
            // Kept so that audioCaptureDevice() returns the last choice that was granted; a
            // refused request leaves the earlier one in place.
            audioCaptureDevice_.CopyFrom(part.audio_capture_device());
            OnSetAudioCaptureDevice(part.audio_capture_device());
        }
    }
    if (part.has_video_encoder_control()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Video Stream Encoder Control");
        OnVideoStreamEncoderControl(part.video_encoder_control());
    }
    if (part.has_audio_encoder_control()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Audio Stream Encoder Control");
        OnAudioStreamEncoderControl(part.audio_encoder_control());
    }
}

// Called after the view right has been checked. Each setting changes only if the request carries
// it: one with just retina set to true changes retinaCapture_ and leaves the displays, colour
// range and encoding format alone.
void RtcControl::HandleCaptureDisplay(const rtcproto::SetDesktopCaptureDisplayMesg& request) {
    if (request.has_set_display()) {
        VOPA_LOG_DEBUG(logPeerIn_, "  Set Display: {} displays", request.set_display().displays_size());
        // The new selection replaces the old list of displays and is not added to it.
        setDisplay_.CopyFrom(request.set_display());
    }
    if (request.has_full_range_color()) {
        VOPA_LOG_DEBUG(logPeerIn_, "  Full Range Color: {}", request.full_range_color());
        fullRangeColor_ = request.full_range_color();
    }
    if (request.has_retina()) {
        VOPA_LOG_DEBUG(logPeerIn_, "  Retina: {}", request.retina());
        retinaCapture_ = request.retina();
    }
    if (request.has_pixel_format()) {
        VOPA_LOG_DEBUG(logPeerIn_, "  EncodingFormat: {}", static_cast<int32_t>(request.pixel_format()));
        // Held as a plain integer, which stays at its initial 1 until a request or an applied
        // state carries a format.
        encodingFormat_ = request.pixel_format();
    }
}

// Works on a copy because the clipboard slots take their part by writable reference.
void RtcControl::HandleServerPart(const rtcproto::DesktopServerMesg& received) {
    VOPA_LOG_DEBUG(logPeerIn_, "Desktop Server");
    rtcproto::DesktopServerMesg part = received;
    if (part.has_clipboard()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Server Clipboard");
        if (Granted(AccessMask::kClipboard,
                    "Dropping server clipboard sync request because server does not have access")) {
            SignalServerClipboard(this, *part.mutable_clipboard());
        }
    }
    if (part.has_display_config()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Server Display Config");
        // The same field is written by a display_config_changed event and by ApplyState, so
        // displayConfig() returns whichever came last. Only OnServerDisplayConfig is raised here;
        // listeners of SignalDisplayConfigChanged hear about local events, not about the peer's
        // configuration.
        displayConfig_.CopyFrom(part.display_config());
        OnServerDisplayConfig(part.display_config());
    }
    if (part.has_pointer_update()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Server Pointer update");
        // Published but not kept, so a subscriber that needs the last pointer has to hold on to
        // it.
        OnPointerUpdate(part.pointer_update());
    }
    if (part.has_session_status()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Session Status update");
        OnSessionStatus(part.session_status());
    }
    if (part.has_audio_capture()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Session Audio Capture update");
        OnAudioCaptureUpdate(part.audio_capture());
    }
}

// These parts leave the control's stored state untouched; any effect comes from the subscribers.
// Parts sent through sigslot are copied first, since the received message is const.
void RtcControl::HandleOtherParts(const rtcproto::ControlPeer& received) {
    if (received.has_multi_partner()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Multi partner");
        OnMultiPartner(received.multi_partner());
    }
    if (received.has_connection_control()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Connection control");
        OnConnectionControl(received.connection_control());
    }
    if (received.has_media_control()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Media control");
        rtcproto::MediaControlMesg part = received.media_control();
        SignalMediaControl(this, part);
    }
    if (received.has_auth()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Auth");
        rtcproto::AuthMesg part = received.auth();
        // Slots may edit their copy, but OnAuth is given the part as received. This differs from
        // input, where the edits carry over to the second signal.
        SignalAuth(this, part);
        OnAuth(received.auth());
    }
    if (received.has_error()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Error");
        rtcproto::ErrorMesg part = received.error();
        SignalError(this, part);
    }
    if (received.has_ping()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Ping");
        OnPing(received.ping());
    }
    if (received.has_peer_info()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Peer Info");
        OnPeerInfo(received.peer_info());
    }
    if (received.has_stats()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Stats");
        // The peer's own statistics; those recorded on this side arrive as an event and go to
        // OnRecordStats.
        OnPeerStats(received.stats());
    }
    if (received.has_compression_start()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Compression Start");
        OnCompressionStart(received.compression_start());
    }
    if (received.has_peer_signal()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Peer Signal");
        // Subscribers get the bare string, without the message that wraps it.
        OnPeerSignal(received.peer_signal().signal());
    }
    if (received.has_usb_redirector()) {
        VOPA_LOG_DEBUG(logPeerIn_, "Usb Redir Mesg");
        OnUsbRedirector(received.usb_redirector());
    }
}

}  // namespace vopa
