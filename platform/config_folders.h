#pragma once

#include <filesystem>

namespace vopa::platform {

// The per-user configuration folder of the client: "$XDG_CONFIG_HOME/Vopa
// Desktop", else "$HOME/.config/Vopa Desktop". Empty when neither variable
// gives an absolute path.
std::filesystem::path UserConfigFolder();

// The machine-wide configuration folder: "$VOPA_MACHINE_CONFIG_DIR" when set
// to an absolute path (tests point it elsewhere), else "/etc/vopa-desktop".
std::filesystem::path MachineConfigFolder();

}  // namespace vopa::platform
