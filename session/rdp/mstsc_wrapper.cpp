/*
 * Keeps one launch per contact and decides whether a request starts a client or raises the window
 * of a running one. An instance reports its end by a signal, which takes it out of the map and has
 * it deleted. Instances are Qt children of the wrapper, so the map holds plain pointers and
 * whatever is left is deleted along with the wrapper.
 */
#include "session/rdp/mstsc_wrapper.h"

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "platform/x11/process_window.h"
#include "session/rdp/mstsc_instance.h"

namespace vopa {
namespace {

constexpr int32_t kStatusLaunching = 2;

}  // namespace

MSTSCWrapper::MSTSCWrapper(const std::shared_ptr<LogComponent>& parentLog, PeerConnectionsServer& server)
    : log_(parentLog->CreateChild("mstsc_wrap")), server_(server) {}

MSTSCWrapper::~MSTSCWrapper() = default;

void MSTSCWrapper::LaunchContact(const std::shared_ptr<ServerContact>& contact) {
    if (IsSessionRunning(contact)) {
        if (const qint64 processId = GetMSTSCProcessId(contact); processId > 0) {
            platform::RaiseTopLevelWindowOfProcess(processId);
        }
        return;
    }
    auto* instance = new MSTSCInstance(log_, contact, server_, this);
    // Connected before Start, since the end of a launch may be reported while Start is still
    // running.
    connect(instance, &MSTSCInstance::MSTSCProcessStarted, this, &MSTSCWrapper::MSTSCProcessStartedSlot);
    connect(instance, &MSTSCInstance::MSTSCProcessNormalExited, this, &MSTSCWrapper::MSTSCProcessNormalExitedSlot);
    connect(instance, &MSTSCInstance::MSTSCProcessCrashed, this, &MSTSCWrapper::MSTSCProcessCrashedSlot);
    // An entry whose launch stopped early is replaced; its instance, with its
    // loopback listener, goes too.
    MSTSCInstance*& entry = instances_[contact->GetUniqueId()];
    // The lookup creates a null entry for a contact not seen before, so a pointer here means an
    // earlier launch that has no running client.
    if (entry) entry->deleteLater();
    entry = instance;
    // Has to come before Start, which sets 0 when the listener fails; the other way round, that
    // result would be overwritten with 2.
    contact->SetInt(contact_keys::kServerConnectionStatusNonPersisted, kStatusLaunching);
    instance->Start();
}

bool MSTSCWrapper::IsSessionRunning(const std::shared_ptr<ServerContact>& contact) {
    return GetMSTSCProcessId(contact) > 0;
}

qint64 MSTSCWrapper::GetMSTSCProcessId(const std::shared_ptr<ServerContact>& contact) {
    const auto found = instances_.find(contact->GetUniqueId());
    if (found == instances_.end() || !found->second->process()) return 0;
    // Qt gives 0 for a process that is not running, so a client that ended counts the same as
    // none.
    return found->second->process()->processId();
}

void MSTSCWrapper::TerminateSession(const std::shared_ptr<ServerContact>& contact) {
    const auto found = instances_.find(contact->GetUniqueId());
    if (found == instances_.end() || !found->second->process()) return;
    // Only asks the client to end. The entry stays until its finished signal arrives.
    if (found->second->process()->processId() > 0) found->second->process()->terminate();
}

void MSTSCWrapper::MSTSCProcessStartedSlot(const std::string&, qint64) {}

void MSTSCWrapper::MSTSCProcessNormalExitedSlot(const std::string& uniqueId, int) { RemoveInstance(uniqueId); }

void MSTSCWrapper::MSTSCProcessCrashedSlot(const std::string& uniqueId, int) { RemoveInstance(uniqueId); }

void MSTSCWrapper::RemoveInstance(const std::string& uniqueId) {
    const auto found = instances_.find(uniqueId);
    if (found == instances_.end()) return;
    // This runs inside a signal sent by the very instance, which must outlive that call;
    // deleteLater puts the deletion off until control is back in the event loop.
    found->second->deleteLater();
    instances_.erase(found);
}

}  // namespace vopa
