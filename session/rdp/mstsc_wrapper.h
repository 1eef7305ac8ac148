#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>

namespace vopa {

class LogComponent;
class MSTSCInstance;
class PeerConnectionsServer;
class ServerContact;

// The RDP computers that have a client running, one launch each, keyed by
// the record's unique id. A second launch of a running computer raises its
// client's window instead of starting another.
class MSTSCWrapper : public QObject {
    Q_OBJECT

public:
    MSTSCWrapper(const std::shared_ptr<LogComponent>& parentLog, PeerConnectionsServer& server);
    ~MSTSCWrapper() override;

    void LaunchContact(const std::shared_ptr<ServerContact>& contact);
    bool IsSessionRunning(const std::shared_ptr<ServerContact>& contact);
    void TerminateSession(const std::shared_ptr<ServerContact>& contact);

public Q_SLOTS:
    void MSTSCProcessStartedSlot(const std::string& uniqueId, qint64 processId);
    void MSTSCProcessNormalExitedSlot(const std::string& uniqueId, int exitCode);
    void MSTSCProcessCrashedSlot(const std::string& uniqueId, int exitCode);
    // The client's process id; 0 without a running client.
    qint64 GetMSTSCProcessId(const std::shared_ptr<ServerContact>& contact);

private:
    void RemoveInstance(const std::string& uniqueId);

    std::shared_ptr<LogComponent> log_;
    PeerConnectionsServer& server_;
    std::map<std::string, MSTSCInstance*> instances_;
};

}  // namespace vopa
