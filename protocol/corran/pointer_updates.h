#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "proto/rtc/session.pb.h"

class RDClientBase;

namespace vopa {

class LogComponent;

// Follows the host's pointer messages for a protocol client: selects the
// current pointer when its image is known, asks the host for an image it
// lacks, and reports decoded images to the client's callbacks. Each image
// crosses the channel once while the session keeps it.
class PointerUpdates {
public:
    using Send = std::function<void(const rtcproto::ControlPeer&)>;

    // Reports go to `client`'s callbacks as they are then; requests go
    // through `send`. `log` takes decoding errors, `pointerLog` the updates.
    PointerUpdates(RDClientBase& client, Send send, std::shared_ptr<LogComponent> log,
                   std::shared_ptr<LogComponent> pointerLog);

    void OnPointerUpdate(const rtcproto::PointerUpdateMesg& message);
    // The session no longer holds the image of `id`: a later change to it asks again.
    void Forget(const std::string& id) { seen_.erase(id); }

private:
    void OnChanged(const rtcproto::PointerUpdateMesg::Changed& changed);
    void OnImage(const rtcproto::PointerUpdateMesg::PointerImage& image);

    RDClientBase& client_;
    const Send send_;
    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> pointerLog_;
    std::string currentId_;
    std::unordered_set<std::string> seen_;
};

}  // namespace vopa
