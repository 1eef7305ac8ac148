/*
 * Answers what opening a computer should do by testing rules in a fixed order, with the facts
 * asked through callbacks at the moment of the decision.
 */
#include "ui/shell/launch_decision.h"

#include <utility>

#include "contacts/contact_keys.h"
#include "contacts/machine_id_index.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_views.h"

namespace vopa {

namespace {

constexpr int kSignedOut = 1;

}  // namespace

LaunchDecision::LaunchDecision(Facts facts) : facts_(std::move(facts)) {}

LaunchDecision::Open LaunchDecision::Decide(const std::shared_ptr<ServerContact>& contact, int signInState) const {
    // Comes before the sign-in rule, so a VNC computer gets its notice even while signed out.
    if (contact->GetInt(contact_keys::kProtocolTypeCode) == protocol_type::kVnc) return Open::kShowVncNotice;
    if (signInState == kSignedOut) return Open::kSignIn;
    // The protocol is tested first, so the callback is not run for other computers.
    if (GetProtocolType(*contact) == protocol_type::kRdp && facts_.rdpClientRunning(contact)) {
        return Open::kRaiseRdpClient;
    }
    // Any nonzero status counts as open or opening.
    if (contact->GetInt(contact_keys::kServerConnectionStatusNonPersisted) != 0) {
        return facts_.hasSessionController(*contact) ? Open::kRaiseSessionWindows : Open::kNothing;
    }
    return Open::kConfirmAndLaunch;
}

unsigned LaunchDecision::MachinesSharingTheName(const ServerContact& contact) const {
    return facts_.machines->CountByNameAndProtocol(contact.GetDisplayName(), GetProtocolType(contact));
}

}  // namespace vopa
