#include "ui/shell/session_launcher.h"

#include <algorithm>
#include <utility>

#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "connect/wrapper/connect_wrapper.h"
#include "contacts/server_contact_codes.h"
#include "session/controller/rd_controller.h"
#include "session/controller/session_window.h"
#include "session/rd_session.h"
#include "ui/shell/rdp_client_launcher.h"

namespace vopa {

namespace {

bool IsRdp(const ServerContact& contact) {
    return contact.GetInt(contact_keys::kProtocolTypeCode) == protocol_type::kRdp;
}

}  // namespace

SessionLauncher::SessionLauncher(Services services, signals::signal<void()>& frameArrived)
    : services_(std::move(services)), frameArrived_(frameArrived), connections_("SessionLauncher", services_.guiRunner) {}

SessionLauncher::~SessionLauncher() = default;

void SessionLauncher::LaunchContact(const std::shared_ptr<ServerContact>& contact) {
    if (IsRdp(*contact)) {
        services_.rdp->LaunchContact(contact);
        return;
    }
    // The controller is listed before the session starts, and frames are
    // followed only once it has.
    auto session = std::make_shared<RDSession>(services_.log, services_.guiRunner, contact,
                                               &services_.connect->connect(), &services_.connect->server());
    auto controller = std::make_shared<RDController>(session, RDController::Dependencies{});
    // Weak, so that a late report of a released controller cannot match a
    // newer one at the same address.
    std::weak_ptr<RDController> closing = controller;
    connections_.ConnectAsync(controller->Closed, [this, closing] { SessionClosedHandler(closing.lock()); });
    controllers_.push_back(std::move(controller));
    session->StartSession();
    connections_.ConnectSameThread(session->events()->frameOnPump,
                                   [this](const BitmapBuffer& frame) { SessionFrameHandler(frame); });
}

void SessionLauncher::DisconnectContact(const std::shared_ptr<ServerContact>& contact) {
    if (IsRdp(*contact)) {
        services_.rdp->TerminateSession(contact);
        return;
    }
    if (auto controller = FindSessionController(*contact)) controller->CloseWindows();
}

std::shared_ptr<RDController> SessionLauncher::FindSessionController(const SerializableContact& contact) const {
    for (const auto& controller : controllers_) {
        if (controller->GetContact().get() == &contact) return controller;
    }
    return nullptr;
}

void SessionLauncher::RaiseSessionWindows(const SerializableContact& contact) const {
    const auto controller = FindSessionController(contact);
    if (!controller) return;
    for (SessionWindow* window : controller->windows()) window->Activate();
}

void SessionLauncher::SessionClosedHandler(const std::shared_ptr<RDController>& controller) {
    const auto found = std::find(controllers_.begin(), controllers_.end(), controller);
    if (controller && found != controllers_.end()) controllers_.erase(found);
}

void SessionLauncher::SessionFrameHandler(const BitmapBuffer&) { frameArrived_(); }

}  // namespace vopa
