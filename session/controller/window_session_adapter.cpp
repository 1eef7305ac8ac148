#include "session/controller/window_session_adapter.h"

#include <utility>

#include "protocol/corran/rtc_protocol.h"
#include "protocol/corran/session_menu_model.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

constexpr int32_t kCapsLock = 1;

}  // namespace

WindowSessionAdapter::WindowSessionAdapter(std::shared_ptr<RDSession> session) : session_(std::move(session)) {}

bool WindowSessionAdapter::IsConnected() const { return session_->IsConnected(); }

void WindowSessionAdapter::EnsureProtocolInitialized() { session_->EnsureProtocolInitialized(); }

RDClientEvents& WindowSessionAdapter::events() { return *session_->events(); }

const ui::MenuItem* WindowSessionAdapter::SessionMenu() {
    const ui::SessionMenuModel* model = session_->menuModel();
    return model ? &model->root() : nullptr;
}

std::shared_ptr<RDPointer> WindowSessionAdapter::FindPointer(const std::string& id) {
    return session_->FindPointer(id);
}

client::InputProfile WindowSessionAdapter::GetInputProfile() const { return session_->GetInputProfile(); }

void WindowSessionAdapter::SetMaxFrameRate(double framesPerSecond) {
    // Only the Corran client caps its frame rate.
    if (auto* corran = dynamic_cast<RTCProtocol*>(session_->protocol())) corran->SetMaxFps(framesPerSecond);
}

std::vector<AudioCaptureDevice> WindowSessionAdapter::GetAudioCaptureDevices() {
    RDClientBase* protocol = session_->protocol();
    return protocol ? protocol->GetAudioCaptureDevices() : std::vector<AudioCaptureDevice>();
}

std::vector<AudioTrackSource> WindowSessionAdapter::GetAudioTrackSources() {
    RDClientBase* protocol = session_->protocol();
    return protocol ? protocol->GetAudioTrackSources() : std::vector<AudioTrackSource>();
}

void WindowSessionAdapter::SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) {
    if (RDClientBase* protocol = session_->protocol()) protocol->SetAudioCaptureDevice(streamId, deviceId);
}

void WindowSessionAdapter::SetAudioCodec(const std::string& streamId, int32_t codec) {
    if (RDClientBase* protocol = session_->protocol()) protocol->SetAudioCodec(streamId, codec);
}

void WindowSessionAdapter::SendKeyEvent(int32_t code, int32_t stateMask) {
    session_->SendKeyEvent(static_cast<uint32_t>(code), static_cast<uint32_t>(stateMask));
}

void WindowSessionAdapter::SendKeyboardLockState(bool capsLockOn) {
    session_->SendKeyboardLockState(kCapsLock, capsLockOn ? 1 : 0);
}

void WindowSessionAdapter::SendMouseEvent(const QPointF& remote, uint32_t flags, const RDDirectionalInfo& pen) {
    const double point[2] = {remote.x(), remote.y()};
    // Every flag of the word lies in its low 16 bits.
    session_->SendMouseEvent(point, static_cast<uint16_t>(flags), pen);
}

}  // namespace vopa
