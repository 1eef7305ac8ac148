#pragma once

#include <string>

namespace vopa::platform {

// The per-user folder for local application data: LOCALAPPDATA when set,
// else XDG_DATA_HOME when it holds an absolute path, else ~/.local/share;
// empty when none of them is known.
std::string LocalAppDataFolder();

// The folder for temporary files, $TMPDIR or /tmp, ending with "/".
std::string TemporaryFolder();

}  // namespace vopa::platform
