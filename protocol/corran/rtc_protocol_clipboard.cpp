// The clipboard of RTCProtocol: offers, requests and contents both ways.
// The client keeps no clipboard state; the session's controller holds the
// local clipboard and answers the host's requests.

#include <string>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "protocol/corran/clipboard_messages.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/data_buffer.h"
#include "protocol/rd_client_callbacks_interface.h"
#include "session/control/access_mask.h"
#include "session/control/rtc_control.h"
#include "session/control/rtc_session.h"

namespace vopa {

// Turns clipboard calls on the client into control messages for the host, and the host's clipboard
// messages into callbacks. Outgoing calls post to the session pump, translate the type mask into
// wire formats and pass one gate, SendClipboard, which needs a control session with clipboard
// access. An offer goes out even when no format remains, while a request or content without a
// format sends nothing. Incoming formats are translated back into mask bits.
void RTCProtocol::NotifyLocalDataAvailable(uint32_t types) {
    Post([this, types] {
        VOPA_LOG_DEBUG(logClip_, "Sending local data available message, types: {}", types);
        rtcproto::ControlPeer message;
        rtcproto::ClipboardAvailableMesg& available = *message.mutable_desktop_client()->mutable_clipboard()->mutable_available();
        for (const rtcproto::ClipboardFormat format : corran::WireClipboardFormats(types)) available.add_formats(format);
        SendClipboard(message);
    });
}

// A request names one format, the first in wire order (RTF, HTML, text), so a mask of 0x3 asks for
// HTML.
void RTCProtocol::RequestRemoteData(uint32_t types) {
    Post([this, types] {
        const std::vector<rtcproto::ClipboardFormat> formats = corran::WireClipboardFormats(types);
        if (formats.empty()) return;
        VOPA_LOG_DEBUG(logClip_, "Requesting remote data for type: {}", static_cast<int>(formats.front()));
        rtcproto::ControlPeer message;
        message.mutable_desktop_client()->mutable_clipboard()->mutable_request()->set_format(formats.front());
        SendClipboard(message);
    });
}

// The task shares ownership of the buffer and copies its bytes only when it runs, so the caller
// must leave them unchanged after the call.
void RTCProtocol::SendLocalData(std::shared_ptr<DataBuffer> data, uint32_t types) {
    Post([this, data = std::move(data), types] {
        const std::vector<rtcproto::ClipboardFormat> formats = corran::WireClipboardFormats(types);
        if (formats.empty()) return;
        const size_t size = data ? data->size() : 0;
        VOPA_LOG_DEBUG(logClip_, "Sending local data: {} type, {} bytes", static_cast<int>(formats.front()), size);
        rtcproto::ControlPeer message;
        rtcproto::ClipboardContentMesg& content = *message.mutable_desktop_client()->mutable_clipboard()->mutable_content();
        content.set_format(formats.front());
        // The host would end the session on a frame that large; it gets an
        // empty answer instead, so that its paste does not wait.
        if (size > corran::kMaxClipboardContentSize) {
            VOPA_LOG_WARN(logClip_, "Local data of {} bytes is over the limit of {} - sending it empty", size,
                          corran::kMaxClipboardContentSize);
            content.set_data("");
        } else {
            // A null buffer has size 0 and is not dereferenced here; the data field is still set,
            // though empty.
            content.set_data(size ? std::string(reinterpret_cast<const char*>(data->data()), size) : std::string());
        }
        SendClipboard(message);
    });
}

bool RTCProtocol::SendClipboard(const rtcproto::ControlPeer& message) {
    // The access mask is reached through the session, so a missing session has to be ruled out
    // first.
    if (!session_) return false;
    if (!session_->control()->accessMask().Grants(AccessMask::kClipboard)) {
        VOPA_LOG_DEBUG(logClip_, "Dropping clipboard message: the session has no clipboard access");
        return false;
    }
    return Send(message);
}

// The three parts are tested independently because one message may carry several of them.
void RTCProtocol::OnClipboardMesg(RtcControl*, rtcproto::ClipboardMesg& message) {
    if (!callbacks) return;
    if (message.has_available()) {
        VOPA_LOG_DEBUG(logClip_, "Remote data is available");
        uint32_t types = 0;
        // A repeated format sets its bit once and an unknown one adds nothing; a result of 0 is
        // still reported.
        for (const int format : message.available().formats()) types |= corran::ClipboardTypeBit(format);
        callbacks->OnRemoteClipboardAvailable(this, types);
    }
    if (message.has_content()) {
        const std::string& data = message.content().data();
        VOPA_LOG_DEBUG(logClip_, "Remote data received: {} bytes", data.size());
        // The pointer leads into the message itself, so a receiver that needs the bytes after the
        // message is gone must copy them.
        callbacks->OnRemoteClipboardData(this, data.data(), data.size(), corran::ClipboardTypeBit(message.content()));
    }
    if (message.has_request()) {
        VOPA_LOG_DEBUG(logClip_, "Remote is requesting data");
        callbacks->OnLocalClipboardRequested(this, corran::ClipboardTypeBit(message.request()));
    }
}

}  // namespace vopa
