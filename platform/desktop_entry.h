#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vopa::platform {

// The folder of the user's own desktop entries: $XDG_DATA_HOME/applications
// when that variable holds an absolute path, else
// $HOME/.local/share/applications; empty when neither can be told.
std::string UserApplicationsFolder();

// `program` as one argument of an Exec value, taken whole however many
// spaces or quotes it holds: in double quotes with '"', '`', '$' and '\'
// escaped when it holds a character the desktop entry format reserves, bare
// otherwise (simple readers such as xdg-mime's do not unquote). Nothing when
// it holds a control character, which a desktop entry value cannot carry.
std::optional<std::string> EscapeExecArgument(std::string_view program);

// The text of a desktop entry that opens links of `scheme` with `program`,
// the link as its one argument; nothing when `program` cannot be escaped.
std::optional<std::string> UrlHandlerDesktopEntry(std::string_view scheme, std::string_view program);

}  // namespace vopa::platform
