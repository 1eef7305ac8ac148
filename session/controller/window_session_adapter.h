#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/rd_client_events.h"
#include "ui/display/rd_window_session.h"

namespace vopa {

class RDSession;

// A session as its display windows follow it. A window deleted after its
// session (deferred, once the controller is gone) finds the session's events
// still there and every call to the session ignored: the session itself is
// never kept alive, nor torn down, by a window.
class WindowSessionAdapter : public RDWindowSession {
public:
    explicit WindowSessionAdapter(const std::shared_ptr<RDSession>& session);

    bool IsConnected() const override;
    void EnsureProtocolInitialized() override;
    RDClientEvents& events() override;
    const ui::MenuItem* SessionMenu() override;
    std::shared_ptr<MultiPartnerControl> GetMultiPartnerControl() override;
    std::shared_ptr<RDPointer> FindPointer(const std::string& id) override;
    client::InputProfile GetInputProfile() const override;
    void SetMaxFrameRate(double framesPerSecond) override;
    std::vector<AudioCaptureDevice> GetAudioCaptureDevices() override;
    std::vector<AudioTrackSource> GetAudioTrackSources() override;
    void SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) override;
    void SetAudioCodec(const std::string& streamId, int32_t codec) override;
    void SendKeyEvent(int32_t code, int32_t stateMask) override;
    void SendKeyboardLockState(bool capsLockOn) override;
    void SendMouseEvent(const QPointF& remote, uint32_t flags, const RDDirectionalInfo& pen) override;

private:
    const std::weak_ptr<RDSession> session_;
    const std::shared_ptr<RDClientEvents> events_;
};

}  // namespace vopa
