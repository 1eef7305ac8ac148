/*
 * Resolves where the client's configuration lives, taking each location from an environment
 * variable first and falling back to a fixed place. Nothing is created or checked on disk.
 */
#include "platform/config_folders.h"

#include <cstdlib>

namespace vopa::platform {
namespace {

constexpr const char* kClientFolderName = "Vopa Desktop";

std::filesystem::path AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    // An empty or relative value, such as "conf", fails is_absolute() and counts as unset.
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path UserConfigFolder() {
    auto base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const auto home = AbsoluteFromEnvironment("HOME");
        if (home.empty()) return {};
        base = home / ".config";
    }
    return base / kClientFolderName;
}

std::filesystem::path MachineConfigFolder() {
    auto folder = AbsoluteFromEnvironment("VOPA_MACHINE_CONFIG_DIR");
    return folder.empty() ? std::filesystem::path("/etc/vopa-desktop") : folder;
}

}  // namespace vopa::platform
