/*
 * Keeps the host's current pointer id and the set of ids whose image was decoded, and decides from
 * them what to report or request. A change to a known id selects it at once; a change to an
 * unknown id sends a request, and the selection follows when OnImage receives an image with that
 * id.
 */
#include "protocol/corran/pointer_updates.h"

#include "base/logging/log.h"
#include "protocol/corran/pointer_image.h"
#include "protocol/rd_client_base.h"
#include "protocol/rd_client_callbacks_interface.h"

namespace vopa {

PointerUpdates::PointerUpdates(RDClientBase& client, Send send, std::shared_ptr<LogComponent> log,
                               std::shared_ptr<LogComponent> pointerLog)
    : client_(client), send_(std::move(send)), log_(std::move(log)), pointerLog_(std::move(pointerLog)) {}

void PointerUpdates::OnPointerUpdate(const rtcproto::PointerUpdateMesg& message) {
    // A change goes first: one to an unseen id asks for it even when its
    // image comes in the same message.
    if (message.has_changed()) OnChanged(message.changed());
    if (message.has_pointer_image()) OnImage(message.pointer_image());
}

void PointerUpdates::OnChanged(const rtcproto::PointerUpdateMesg::Changed& changed) {
    if (changed.has_pointer_id()) {
        // Stored before the lookup and also for an unseen id, because OnImage compares against it
        // to decide whether an arriving image is selected.
        currentId_ = changed.pointer_id();
        const bool seen = seen_.count(currentId_) > 0;
        VOPA_LOG_DEBUG(pointerLog_, "Pointer changed:{}, seen:{}", currentId_, seen);
        if (seen) {
            if (client_.callbacks) client_.callbacks->OnPointerSelected(&client_, currentId_);
        } else {
            VOPA_LOG_DEBUG(pointerLog_, "Requesting pointer with id: {}", currentId_);
            rtcproto::ControlPeer request;
            request.mutable_desktop_client()->mutable_pointer_updates_request()->set_pointer_id(currentId_);
            send_(request);
        }
    }
    // The parts of a change are independent: one without an id still reports its point and flag
    // and leaves currentId_ as it was.
    if (changed.has_point_2() && client_.callbacks)
        client_.callbacks->OnPointerMoved(&client_, changed.point_2().x(), changed.point_2().y());
    if (changed.has_flag_3() && client_.callbacks) client_.callbacks->OnPointerFlag(&client_, changed.flag_3());
}

void PointerUpdates::OnImage(const rtcproto::PointerUpdateMesg::PointerImage& image) {
    std::shared_ptr<RDPointer> pointer = DecodePointerImage(log_, image);
    // A refused image does not add its id to seen_, so an unseen id is requested again at its next
    // change.
    if (!pointer) return;
    VOPA_LOG_DEBUG(pointerLog_, "Pointer updated id:{}, hotspot:({}, {}), image:{}x{}", currentId_, pointer->hotspot.x,
                   pointer->hotspot.y, image.image().size().width(), image.image().size().height());
    // Reported before the selection below, so the listener has the image by the time its id is
    // selected.
    if (client_.callbacks) client_.callbacks->OnPointerChanged(&client_, image.pointer_id(), pointer);
    // The image's own id: a later change to it then selects without asking,
    // also when it came while another pointer was current.
    seen_.insert(image.pointer_id());
    if (image.pointer_id() == currentId_ && client_.callbacks)
        client_.callbacks->OnPointerSelected(&client_, currentId_);
}

}  // namespace vopa
