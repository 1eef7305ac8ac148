#pragma once

#include <QPointF>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contacts/proto/input_profiles.pb.h"
#include "protocol/rd_directional_info.h"
#include "protocol/stream_info.h"

namespace vopa {

class MultiPartnerControl;
class RDClientEvents;
class RDPointer;

namespace ui {
class MenuItem;
}

// What a display window asks of its session beyond the session's state
// block: the session controller hands each window its session through this.
class RDWindowSession {
public:
    virtual ~RDWindowSession() = default;

    // The session manager reports the connection up.
    virtual bool IsConnected() const = 0;
    // Makes the protocol client, whose events the window then follows.
    virtual void EnsureProtocolInitialized() = 0;
    virtual RDClientEvents& events() = 0;
    // The root of the session's menu model (codec and colour choices); null
    // without one.
    virtual const ui::MenuItem* SessionMenu() = 0;
    // The other partners of a shared host; empty without a protocol client
    // that follows them.
    virtual std::shared_ptr<MultiPartnerControl> GetMultiPartnerControl() = 0;
    // The remote pointer image of `id`; empty when the session holds none.
    virtual std::shared_ptr<RDPointer> FindPointer(const std::string& id) = 0;
    // The input profile of the session's computer; it decides which menu
    // shortcuts stay active.
    virtual client::InputProfile GetInputProfile() const = 0;
    // Caps the frames per second the protocol client asks the host for.
    virtual void SetMaxFrameRate(double framesPerSecond) = 0;
    // The protocol client's remote audio devices, which device each host
    // audio stream captures, and the choice of device and codec for one.
    virtual std::vector<AudioCaptureDevice> GetAudioCaptureDevices() = 0;
    virtual std::vector<AudioTrackSource> GetAudioTrackSources() = 0;
    virtual void SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) = 0;
    virtual void SetAudioCodec(const std::string& streamId, int32_t codec) = 0;

    // Input that does not go through the key mapper. `stateMask`: 2 down,
    // 1 up, 3 down and up.
    virtual void SendKeyEvent(int32_t code, int32_t stateMask) = 0;
    virtual void SendKeyboardLockState(bool capsLockOn) = 0;
    // `remote` in frame pixels; `flags` the mouse flag word.
    virtual void SendMouseEvent(const QPointF& remote, uint32_t flags, const RDDirectionalInfo& pen) = 0;
};

}  // namespace vopa
