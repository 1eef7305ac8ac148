#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/testing/private_bus.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform::testing {

// A Secret Service of the test's own: gnome-keyring-daemon on a private
// session bus, its login keyring made and unlocked with a test password in a
// temporary home, so the user's real keyring is never touched. The process's
// DBUS_SESSION_BUS_ADDRESS names the bus while the keyring runs.
class PrivateKeyring {
public:
    PrivateKeyring() { running_ = Start(); }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring() { Stop(); }

    // The service is gone; the address still names the stopped bus.
    void Stop() {
        if (bus_) bus_->Stop();
        running_ = false;
    }
    bool ok() const { return running_; }

private:
    // The daemon's first process returns once the keyring answers (within
    // 30 s); the daemon itself leaves when its bus does.
    bool Start() {
        bus_.emplace(home_.Child("bus"));
        if (!bus_->ok()) return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
        const auto daemon = RunProgram(
            {"timeout", "30", "gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets"}, "pw");
        return daemon && daemon->exitCode == 0;
    }

    const ScopedTempDir home_;
    const ScopedEnvironment homeVariable_{"HOME", home_.path()};
    const ScopedEnvironment dataHome_{"XDG_DATA_HOME", home_.Child("data")};
    const ScopedEnvironment runtimeDir_{"XDG_RUNTIME_DIR", home_.path()};
    const ScopedEnvironment sessionBus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    std::optional<PrivateBus> bus_;
    bool running_ = false;
};

}  // namespace vopa::platform::testing
