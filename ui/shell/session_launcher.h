#pragma once

#include <memory>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "media/bitmap_buffer.h"

namespace vopa {

class ConnectWrapper;
class LogComponent;
class RDController;
class RdpClientLauncher;
class SerializableContact;
class ServerContact;
class ThreadRunner;

// Starts and ends the sessions of computers: RDP computers in their Remote
// Desktop client, every other computer as a session with its controller,
// which is kept here, in launch order, until its last window has closed.
// GUI thread only, except the frame relay.
class SessionLauncher {
public:
    struct Services {
        std::shared_ptr<LogComponent> log;
        ThreadRunner* guiRunner = nullptr;
        // The Connect client and peer-connection server sessions go through.
        ConnectWrapper* connect = nullptr;
        RdpClientLauncher* rdp = nullptr;
    };

    // `frameArrived` is raised for every frame of every live session, on the
    // thread that delivers it.
    SessionLauncher(Services services, signals::signal<void()>& frameArrived);
    SessionLauncher(const SessionLauncher&) = delete;
    SessionLauncher& operator=(const SessionLauncher&) = delete;
    ~SessionLauncher();

    void LaunchContact(const std::shared_ptr<ServerContact>& contact);
    // Closes the windows of the computer's session, or ends its RDP client.
    void DisconnectContact(const std::shared_ptr<ServerContact>& contact);
    // The first live controller whose session has this very record.
    std::shared_ptr<RDController> FindSessionController(const SerializableContact& contact) const;
    // Restores, raises and activates the windows of the computer's session,
    // in the controller's order.
    void RaiseSessionWindows(const SerializableContact& contact) const;

    const std::vector<std::shared_ptr<RDController>>& controllers() const { return controllers_; }
    RdpClientLauncher& rdp() const { return *services_.rdp; }

private:
    void SessionClosedHandler(const std::shared_ptr<RDController>& controller);
    void SessionFrameHandler(const BitmapBuffer& frame);

    const Services services_;
    signals::signal<void()>& frameArrived_;
    std::vector<std::shared_ptr<RDController>> controllers_;
    // Last, so that no handler outlives the list.
    SignalConnections connections_;
};

}  // namespace vopa
