/*
 * Passes a session's callbacks on as signals. Each callback puts what it needs into a closure
 * while its arguments are still valid, and OnGui queues that closure for the GUI runner; the
 * sender pointer is not kept. The closures capture `this`, so they rely on connections_ to drop
 * them when the object goes.
 */
#include "session/rd_client_events.h"

#include "protocol/rd_client_base.h"
#include "transport/transport_base.h"

namespace vopa {

RDClientEvents::RDClientEvents(ThreadRunner* guiRunner) : connections_("RDClientEvents", guiRunner) {}

RDClientEvents::~RDClientEvents() = default;

void RDClientEvents::OnRDError(RDClientBase*, int32_t code, int32_t subcode, const char* text) {
    // The task runs after the caller has returned, so the text needs a copy of its own. Null
    // becomes an empty string, as std::string cannot be built from null.
    OnGui([this, code, subcode, text = std::string(text ? text : "")] { rdError(code, subcode, text); });
}

void RDClientEvents::OnDisplaysChanged(RDClientBase* sender) {
    OnGui([this, displays = sender->GetDisplays(), selected = sender->GetSelectedDisplayId()] {
        displaysChanged(displays, selected);
    });
}

void RDClientEvents::OnPointerChanged(RDClientBase*, const std::string& id, std::shared_ptr<RDPointer> pointer) {
    // The image is shared with the task, not copied; a null pointer is passed on as null.
    OnGui([this, id, pointer = std::move(pointer)] { pointerChanged(id, pointer); });
}

void RDClientEvents::OnPointerSelected(RDClientBase*, const std::string& id) {
    OnGui([this, id] { pointerSelected(id); });
}

void RDClientEvents::OnServerInitialized(RDClientBase*) {
    OnGui([this] { serverInitialized(); });
}

void RDClientEvents::OnRemoteClipboardAvailable(RDClientBase*, uint32_t formats) {
    OnGui([this, formats] { remoteClipboardAvailable(formats); });
}

void RDClientEvents::OnRemoteClipboardData(RDClientBase*, const void* data, size_t size, uint32_t format) {
    // A copy that fails leaves the buffer empty; the format still goes out.
    auto buffer = std::make_shared<DataBuffer>();
    buffer->Assign(data, size);
    // One shared buffer serves every slot, so a slot that changed it would change it for the
    // others.
    OnGui([this, buffer = std::move(buffer), format] { remoteClipboardData(buffer, format); });
}

void RDClientEvents::OnLocalClipboardRequested(RDClientBase*, uint32_t format) {
    OnGui([this, format] { localClipboardRequested(format); });
}

void RDClientEvents::OnSessionState(SessionManager*, _SessionState state) {
    OnGui([this, state] { sessionStateChanged(state); });
}

void RDClientEvents::OnSessionError(SessionManager*, TransportBase* transport, int event, const char*) {
    // Only the type id outlives the call, 0 when there is no transport. The detail text is not
    // forwarded: slots get an empty string.
    OnGui([this, type = transport ? transport->GetTypeId() : 0, event] { sessionError(type, event, std::string()); });
}

void RDClientEvents::OnFrame(const BitmapBuffer& frame) {
    // Runs the slots right here, before the GUI task is queued, so a slow slot holds up both the
    // calling thread and the GUI's copy.
    frameOnPump(frame);
    OnGui([this, frame] { frameOnGui(frame); });
}

void RDClientEvents::OnAudioListsChanged() {
    OnGui([this] { audioListsChanged(); });
}

void RDClientEvents::OnMediaStreamsChanged() {
    OnGui([this] { mediaStreamsChanged(); });
}

}  // namespace vopa
