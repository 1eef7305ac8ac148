#pragma once

#include <QObject>
#include <QProcess>

#include <memory>
#include <string>

#include "rtc_base/socket_address.h"
#include "session/rdp/temp_rdp_file.h"

namespace vopa {

class LogComponent;
class LoopbackTunnelEndpoint;
class PeerConnectionsServer;
class ServerContact;

// One RDP launch: a loopback listener whose connections are tunnelled to the
// computer's host, an .rdp file pointing at it, and the system's RDP client
// (xfreerdp by default, the preference "RdpClientCommand") started on that
// file with the password on its standard input. The record's
// "ServerConnectionStatusNonPersisted" follows the client: 3 while it runs,
// 0 once it ended or could not start.
class MSTSCInstance : public QObject {
    Q_OBJECT

public:
    MSTSCInstance(const std::shared_ptr<LogComponent>& parentLog, std::shared_ptr<ServerContact> contact,
                  PeerConnectionsServer& server, QObject* parent);
    ~MSTSCInstance() override;

    // The whole launch; called once.
    void Start();

    QProcess* process() const { return process_; }
    const std::string& RdpFilePath() const { return rdpFile_.path(); }

    // The file of the launch, written once: its path, or empty when it
    // cannot be written or was written already.
    std::string WriteRdpFile();

Q_SIGNALS:
    void MSTSCProcessStarted(const std::string& uniqueId, qint64 processId);
    void MSTSCProcessNormalExited(const std::string& uniqueId, int exitCode);
    void MSTSCProcessCrashed(const std::string& uniqueId, int exitCode);

public Q_SLOTS:
    void MSTSCProcessFinishedSlot(int exitCode, QProcess::ExitStatus exitStatus);

private:
    bool StartListener();
    void DeleteStoredCredential();
    void StartClient(const std::string& rdpPath);
    // What the client reads at its prompts: the user name and domain when
    // the record has none, then the password.
    std::string CredentialsInput() const;

    PeerConnectionsServer& server_;
    std::unique_ptr<LoopbackTunnelEndpoint> listener_;
    std::shared_ptr<LogComponent> log_;
    std::shared_ptr<ServerContact> contact_;
    QProcess* process_ = nullptr;
    TempRdpFile rdpFile_;
    rtc::SocketAddress listenerAddress_;
};

}  // namespace vopa
