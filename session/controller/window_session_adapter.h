#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/display/rd_window_session.h"

namespace vopa {

class RDSession;

// A session as its display windows follow it. Each window keeps its adapter,
// and so the session, until the window itself is gone: the window's
// subscriptions to the session's events end before the events do.
class WindowSessionAdapter : public RDWindowSession {
public:
    explicit WindowSessionAdapter(std::shared_ptr<RDSession> session);

    bool IsConnected() const override;
    void EnsureProtocolInitialized() override;
    RDClientEvents& events() override;
    const ui::MenuItem* SessionMenu() override;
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
    const std::shared_ptr<RDSession> session_;
};

}  // namespace vopa
