#pragma once

#include <filesystem>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform::testing {

// Points the per-user and machine configuration folders into a fresh
// temporary folder for the object's life (XDG_CONFIG_HOME and
// VOPA_MACHINE_CONFIG_DIR), then restores the variables and removes it.
// The session bus is hidden too, so that secrets of a temporary user never
// reach the real user's keyring.
class TempConfigFolders {
public:
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path userFolder() const { return configHome() / "Vopa Desktop"; }
    std::filesystem::path machineFolder() const { return root_ / "machine"; }

private:
    // Without a folder of its own a test would fall back to the real home:
    // ScopedTempDir throws rather than leave it empty.
    const ScopedTempDir folder_;
    const std::filesystem::path root_{folder_.path()};
    const ScopedEnvironment configHome_{"XDG_CONFIG_HOME", configHome().string()};
    const ScopedEnvironment machineFolder_{"VOPA_MACHINE_CONFIG_DIR", machineFolder().string()};
    const ScopedEnvironment sessionBus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
};

}  // namespace vopa::platform::testing
