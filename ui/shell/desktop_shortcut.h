#pragma once

#include <optional>
#include <string>

namespace vopa {

// A desktop entry that opens a computer file with the client: "Type",
// "Name" and "Exec" (program and file each escaped as one argument);
// nothing when either path holds a character no Exec value can carry.
std::optional<std::string> DesktopShortcutText(const std::string& displayName, const std::string& program,
                                               const std::string& computerFile);

enum class ShortcutResult { kWritten, kExists, kFailed };

// Writes that entry as "<folder>/<display name made a file name>.desktop",
// executable, never over a file that is there already.
ShortcutResult WriteDesktopShortcut(const std::string& folder, const std::string& displayName,
                                    const std::string& program, const std::string& computerFile);

}  // namespace vopa
