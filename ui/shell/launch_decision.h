#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vopa {

class MachineIdIndex;
class ServerContact;

// What opening a computer means at this moment, and whether a launch must
// first be confirmed because several machines share the computer's name.
// Widget-free: the main window carries the answers out.
class LaunchDecision {
public:
    enum class Open {
        kShowVncNotice,
        kSignIn,
        // The computer's Remote Desktop client runs: bring it to the front.
        kRaiseRdpClient,
        kRaiseSessionWindows,
        // A session is open or opening, but none of ours belongs to it.
        kNothing,
        kConfirmAndLaunch,
    };

    struct Facts {
        std::function<bool(const std::shared_ptr<ServerContact>&)> rdpClientRunning;
        std::function<bool(const ServerContact&)> hasSessionController;
        const MachineIdIndex* machines = nullptr;
    };

    explicit LaunchDecision(Facts facts);

    // The first rule that applies; `signInState` as MainWindow::SignInState.
    Open Decide(const std::shared_ptr<ServerContact>& contact, int signInState) const;
    // How many machines have this computer's name and protocol; a launch asks
    // first when there are two or more.
    unsigned MachinesSharingTheName(const ServerContact& contact) const;
    bool NeedsConfirmation(const ServerContact& contact) const { return MachinesSharingTheName(contact) >= 2; }

private:
    const Facts facts_;
};

}  // namespace vopa
