#pragma once

#include <memory>

namespace vopa {

class ServerContact;

// The Remote Desktop clients of RDP computers, at most one per computer.
class RdpClientLauncher {
public:
    virtual ~RdpClientLauncher() = default;

    virtual bool IsSessionRunning(const std::shared_ptr<ServerContact>& contact) = 0;
    // Starts the computer's client, or brings the running one to the front.
    virtual void LaunchContact(const std::shared_ptr<ServerContact>& contact) = 0;
    // Ends the computer's client when one runs.
    virtual void TerminateSession(const std::shared_ptr<ServerContact>& contact) = 0;
};

}  // namespace vopa
