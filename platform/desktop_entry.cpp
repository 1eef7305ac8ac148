/*
 * Builds the text of a desktop entry that registers a program for a URL scheme, and finds the
 * user's folder for such entries. UrlHandlerDesktopEntry relies on EscapeExecArgument for the
 * program path and passes on its refusal.
 */
#include "platform/desktop_entry.h"

#include <cstdlib>

namespace vopa::platform {

std::string UserApplicationsFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/applications";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/applications";
    return {};
}

std::optional<std::string> EscapeExecArgument(std::string_view program) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = program.find_first_of(kReserved) != std::string_view::npos;
    // Two layers of escaping: the quoted argument escapes '"', '`', '$' and
    // '\' with a backslash, and the string value then doubles every
    // backslash. A literal '%' is written "%%" so it is no field code.
    std::string text = quoted ? "\"" : "";
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, since UTF-8 bytes from 0x80 up could be negative as char and would
        // be refused as control characters.
        if (byte < 0x20 || byte == 0x7f) return std::nullopt;
        switch (c) {
            case '"':
            case '`':
            case '$':
                text += "\\\\";
                text += c;
                break;
            case '\\':
                // One backslash becomes four: the argument layer makes it two and the string layer
                // doubles both.
                text += "\\\\\\\\";
                break;
            case '%':
                text += "%%";
                break;
            default:
                text += c;
        }
    }
    if (quoted) text += '"';
    return text;
}

std::optional<std::string> UrlHandlerDesktopEntry(std::string_view scheme, std::string_view program) {
    const auto exec = EscapeExecArgument(program);
    if (!exec) return std::nullopt;
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=URL:" + std::string(scheme) + " Protocol\n";
    // The field code stays outside the quotes and is not escaped, so the launcher replaces it with
    // the link.
    text += "Exec=" + *exec + " %u\n";
    text += "Terminal=false\n";
    text += "NoDisplay=true\n";
    text += "MimeType=x-scheme-handler/" + std::string(scheme) + ";\n";
    return text;
}

}  // namespace vopa::platform
