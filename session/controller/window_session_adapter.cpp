/*
 * Forwards what a display window asks to the session or to the session's protocol client, and
 * falls back to null, empty or default values when either is gone. Calls that need the session
 * lock the weak pointer for their own duration, so it cannot be destroyed halfway through one. The
 * events are held by a shared pointer taken at construction and need no such check.
 */
#include "session/controller/window_session_adapter.h"

#include <utility>

#include "protocol/corran/rtc_protocol.h"
#include "protocol/corran/session_menu_model.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

// The lock key that SendKeyboardLockState names to the session.
constexpr int32_t kCapsLock = 1;

}  // namespace

// The session is dereferenced here to fetch its events, so it must not be null at construction;
// only later may it go away.
WindowSessionAdapter::WindowSessionAdapter(const std::shared_ptr<RDSession>& session)
    : session_(session), events_(session->events()) {}

bool WindowSessionAdapter::IsConnected() const {
    const std::shared_ptr<RDSession> session = session_.lock();
    return session && session->IsConnected();
}

void WindowSessionAdapter::EnsureProtocolInitialized() {
    if (const std::shared_ptr<RDSession> session = session_.lock()) session->EnsureProtocolInitialized();
}

// Needs no lock: the reference stays valid at least as long as this adapter, even after the
// session has ended.
RDClientEvents& WindowSessionAdapter::events() { return *events_; }

const ui::MenuItem* WindowSessionAdapter::SessionMenu() {
    const std::shared_ptr<RDSession> session = session_.lock();
    const ui::SessionMenuModel* model = session ? session->menuModel() : nullptr;
    // The pointer leads into the session's own menu model and keeps nothing alive, as the lock
    // ends on return. It is null both without a session and without a model.
    return model ? &model->root() : nullptr;
}

std::shared_ptr<MultiPartnerControl> WindowSessionAdapter::GetMultiPartnerControl() {
    const std::shared_ptr<RDSession> session = session_.lock();
    // A live session may still have no protocol client, so the two are checked one after the
    // other. The other methods that go through the protocol do the same.
    RDClientBase* protocol = session ? session->protocol() : nullptr;
    return protocol ? protocol->GetMultiPartnerControl() : nullptr;
}

std::shared_ptr<RDPointer> WindowSessionAdapter::FindPointer(const std::string& id) {
    const std::shared_ptr<RDSession> session = session_.lock();
    return session ? session->FindPointer(id) : nullptr;
}

client::InputProfile WindowSessionAdapter::GetInputProfile() const {
    const std::shared_ptr<RDSession> session = session_.lock();
    // Without a session the window gets a default-constructed profile, so callers have no absent
    // case to handle.
    return session ? session->GetInputProfile() : client::InputProfile();
}

void WindowSessionAdapter::SetMaxFrameRate(double framesPerSecond) {
    const std::shared_ptr<RDSession> session = session_.lock();
    // Only the Corran client caps its frame rate.
    if (auto* corran = session ? dynamic_cast<RTCProtocol*>(session->protocol()) : nullptr)
        corran->SetMaxFps(framesPerSecond);
}

std::vector<AudioCaptureDevice> WindowSessionAdapter::GetAudioCaptureDevices() {
    const std::shared_ptr<RDSession> session = session_.lock();
    RDClientBase* protocol = session ? session->protocol() : nullptr;
    // An empty list can therefore mean no session, no protocol client or simply no devices.
    return protocol ? protocol->GetAudioCaptureDevices() : std::vector<AudioCaptureDevice>();
}

std::vector<AudioTrackSource> WindowSessionAdapter::GetAudioTrackSources() {
    const std::shared_ptr<RDSession> session = session_.lock();
    RDClientBase* protocol = session ? session->protocol() : nullptr;
    return protocol ? protocol->GetAudioTrackSources() : std::vector<AudioTrackSource>();
}

void WindowSessionAdapter::SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) {
    const std::shared_ptr<RDSession> session = session_.lock();
    if (RDClientBase* protocol = session ? session->protocol() : nullptr)
        protocol->SetAudioCaptureDevice(streamId, deviceId);
}

void WindowSessionAdapter::SetAudioCodec(const std::string& streamId, int32_t codec) {
    const std::shared_ptr<RDSession> session = session_.lock();
    if (RDClientBase* protocol = session ? session->protocol() : nullptr) protocol->SetAudioCodec(streamId, codec);
}

void WindowSessionAdapter::SendKeyEvent(int32_t code, int32_t stateMask) {
    if (const std::shared_ptr<RDSession> session = session_.lock())
        session->SendKeyEvent(static_cast<uint32_t>(code), static_cast<uint32_t>(stateMask));
}

void WindowSessionAdapter::SendKeyboardLockState(bool capsLockOn) {
    if (const std::shared_ptr<RDSession> session = session_.lock())
        session->SendKeyboardLockState(kCapsLock, capsLockOn ? 1 : 0);
}

void WindowSessionAdapter::SendMouseEvent(const QPointF& remote, uint32_t flags, const RDDirectionalInfo& pen) {
    const std::shared_ptr<RDSession> session = session_.lock();
    if (!session) return;
    // The position is passed on as doubles, x first, with fractions of a remote pixel kept.
    const double point[2] = {remote.x(), remote.y()};
    // Every flag of the word lies in its low 16 bits.
    session->SendMouseEvent(point, static_cast<uint16_t>(flags), pen);
}

}  // namespace vopa
