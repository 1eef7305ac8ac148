/*
 * Launches the system's RDP client against a listener on this machine that tunnels to the
 * contact's host. Start runs the steps in a fixed order: the listener has to be bound before its
 * address can go into the file, and the file has to be complete before the client opens it. From
 * then on the signals of the process take over, and a client that ended and one that never started
 * meet in the same slot. The listener lives on the server's thread and the rest on this object's,
 * so creation and deletion of the listener are handed across.
 */
#include "session/rdp/mstsc_instance.h"

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/rtc/rtc_thread_runner.h"
#include "contacts/contact_keys.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "peer/server/peer_connections_server.h"
#include "platform/keyring/secret_service.h"
#include "rtc_base/thread.h"
#include "session/rdp/loopback_tunnel_endpoint.h"
#include "session/rdp/rdp_file_contents.h"

namespace vopa {
namespace {

constexpr int32_t kStatusIdle = 0;
constexpr int32_t kStatusRunning = 3;

// Where an earlier session may have kept a credential for the loopback
// address, which the client would prefer to the generated file's.
platform::KeyringItem LoopbackCredential() {
    return {"com.quorix.vopa.credential", "target", "TERMSRV/127.0.0.1", "Remote desktop credential"};
}

}  // namespace

MSTSCInstance::MSTSCInstance(const std::shared_ptr<LogComponent>& parentLog, std::shared_ptr<ServerContact> contact,
                             PeerConnectionsServer& server, QObject* parent)
    : QObject(parent), server_(server), log_(parentLog->CreateChild("mstc_inst")), contact_(std::move(contact)) {}

MSTSCInstance::~MSTSCInstance() {
    // The listener belongs to the server's thread and goes there.
    if (listener_) {
        if (rtc::Thread* thread = server_.thread()) {
            // The reset inside the task makes the deletion happen while the task runs on that
            // thread; the lambda is mutable because reset changes its captured pointer.
            thread->PostTask([listener = std::move(listener_)]() mutable { listener.reset(); });
        }
    }
}

void MSTSCInstance::Start() {
    if (!StartListener()) {
        // The wrapper sets the status to 2 before calling Start, so a launch that stops here has
        // to take it back to 0.
        contact_->SetInt(contact_keys::kServerConnectionStatusNonPersisted, kStatusIdle);
        return;
    }
    DeleteStoredCredential();
    const std::string path = WriteRdpFile();
    if (path.empty()) return;
    StartClient(path);
}

bool MSTSCInstance::StartListener() {
    if (listener_) return true;
    const std::string peerId = contact_->GetString(contact_keys::kSorvelId);
    bool listening = false;
    RtcThreadRunner runner;
    runner.SetThread(server_.thread());
    // The closure captures locals by reference, and its results are read right after the call, so
    // this relies on Send returning only once the closure has run, or reporting that it did not.
    const bool ran = runner.Send([&] {
        listener_ = std::make_unique<LoopbackTunnelEndpoint>(log_, server_);
        listening = listener_->Listen(peerId, "rtc");
        // Taken in the same task because the port is known only after Listen, and the endpoint is
        // used on the server's thread alone. The copy is what WriteRdpFile later reads on this
        // thread.
        listenerAddress_ = listener_->LocalAddress();
    });
    runner.SetThread(nullptr);
    // Without a bound listener the client would be pointed at nothing.
    if (!ran || !listening) {
        VOPA_LOG_ERROR(log_, "Unable to start listenter for: {}", peerId);
        return false;
    }
    return true;
}

void MSTSCInstance::DeleteStoredCredential() {
    std::string error;
    // No outcome stops the launch. Finding nothing to delete is an ordinary result and is logged
    // at debug level, the real failures as errors.
    switch (platform::DeleteSecret(LoopbackCredential(), &error)) {
        case platform::KeyringStatus::Ok:
            break;
        case platform::KeyringStatus::NotFound:
            VOPA_LOG_DEBUG(log_, "Cred delete failed. Not found");
            break;
        case platform::KeyringStatus::NoSessionBus:
            VOPA_LOG_ERROR(log_, "Cred delete failed. Not such logon session");
            break;
        case platform::KeyringStatus::Unreachable:
            VOPA_LOG_ERROR(log_, "Cred delete failed. Unknown error");
            break;
    }
}

std::string MSTSCInstance::WriteRdpFile() {
    // The path doubles as the mark that the file was made. It stays set when the write below
    // fails, so such an attempt is not repeated either.
    if (!rdpFile_.path().empty()) return {};
    if (!rdpFile_.Create()) {
        VOPA_LOG_ERROR(log_, "Could not create rdp file");
        return {};
    }
    const std::string text = RdpFileContents(*contact_, listenerAddress_.ToString());
    std::string result = rdpFile_.path();
    if (!rdpFile_.stream().Write(text.data(), text.size())) {
        VOPA_LOG_ERROR(log_, "Could not write rdp file");
        result.clear();
    }
    // Closed on both paths and before Start passes the path on, so that the client reads a
    // finished file.
    rdpFile_.stream().Close();
    return result;
}

void MSTSCInstance::StartClient(const std::string& rdpPath) {
    const QString program = QString::fromStdString(
        Preferences::Instance().GetString(preference_keys::kRdpClientCommand, "xfreerdp"));
    process_ = new QProcess(this);
    const std::string uniqueId = contact_->GetUniqueId();
    // The signals are connected before start() below, so that neither a quick start nor a failure
    // to start can be missed.
    connect(process_, &QProcess::started, this, [this, uniqueId] {
        contact_->SetInt(contact_keys::kServerConnectionStatusNonPersisted, kStatusRunning);
        Q_EMIT MSTSCProcessStarted(uniqueId, process_->processId());
        // Read only at the client's own prompts, and never on a command line.
        const std::string credentials = CredentialsInput();
        process_->write(credentials.data(), static_cast<qint64>(credentials.size()));
        // Qt closes the channel once the pending data is written. The client then sees the end of
        // its input instead of waiting for more.
        process_->closeWriteChannel();
    });
    connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &MSTSCInstance::MSTSCProcessFinishedSlot);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // After a failed start Qt sends no finished signal, so the slot is called by hand. Other
        // errors are left out: a crash, for example, is followed by finished, and handling it here
        // too would report the end twice.
        if (error != QProcess::FailedToStart) return;
        VOPA_LOG_ERROR(log_, "Could not start the RDP client {}", process_->program().toStdString());
        MSTSCProcessFinishedSlot(-1, QProcess::CrashExit);
    });
    // Nothing reads the client's talk: kept in a buffer it would grow for the
    // whole session. Its errors go where ours do.
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The certificate is the far host's, reached through our own tunnel at a
    // loopback port chosen anew for each launch: nothing to pin it to.
    process_->start(program, {QString::fromStdString(rdpPath), QStringLiteral("/from-stdin"),
                              QStringLiteral("/cert:ignore")},
                    QIODevice::ReadWrite);
}

std::string MSTSCInstance::CredentialsInput() const {
    std::string input;
    // Each newline here is an empty answer to one prompt, so the order has to match the client's.
    // With a user name but no domain the input is "\n", then the password and "\n"; with neither,
    // two empty lines come first.
    if (contact_->GetUsername().empty()) input += "\n";
    if (contact_->HasNoDomain()) input += "\n";
    return input + contact_->GetPassword() + "\n";
}

void MSTSCInstance::MSTSCProcessFinishedSlot(int exitCode, QProcess::ExitStatus exitStatus) {
    // Set before the signals, so that their receivers already find the record idle.
    contact_->SetInt(contact_keys::kServerConnectionStatusNonPersisted, kStatusIdle);
    // A normal exit says nothing about success: a client that returns 1 is still reported as
    // exited normally, with 1 as its code.
    if (exitStatus == QProcess::NormalExit) {
        Q_EMIT MSTSCProcessNormalExited(contact_->GetUniqueId(), exitCode);
    } else {
        Q_EMIT MSTSCProcessCrashed(contact_->GetUniqueId(), exitCode);
    }
}

}  // namespace vopa
