/*
 * Turns a computer into a desktop entry and stores it as a new executable file. The display name
 * goes two ways: escaped as the entry's Name value, and sanitized as the file name. Both are
 * worked out and checked before the disk is touched, so refused input leaves nothing behind.
 */
#include "ui/shell/desktop_shortcut.h"

#include <QDir>
#include <QFile>

#include "contacts/sanitize_file_name.h"
#include "platform/desktop_entry.h"

namespace vopa {

namespace {

// A string value of a desktop entry: one line, with its escapes.
std::string EntryValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default:
                // The cast keeps UTF-8 text: as a signed char, a byte such as 0xc3 is negative and
                // would be dropped with the control characters.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) value += c;
        }
    }
    return value;
}

}  // namespace

std::optional<std::string> DesktopShortcutText(const std::string& displayName, const std::string& program,
                                               const std::string& computerFile) {
    const auto exec = platform::EscapeExecArgument(program);
    const auto file = platform::EscapeExecArgument(computerFile);
    if (!exec || !file) return std::nullopt;
    return "[Desktop Entry]\nType=Application\nName=" + EntryValue(displayName) + "\nExec=" + *exec + " " + *file +
           "\n";
}

ShortcutResult WriteDesktopShortcut(const std::string& folder, const std::string& displayName,
                                    const std::string& program, const std::string& computerFile) {
    const std::string name = SanitizeFileName(displayName);
    const auto text = DesktopShortcutText(displayName, program, computerFile);
    if (name.empty() || computerFile.empty() || !text) return ShortcutResult::kFailed;
    QFile file(QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name + ".desktop")));
    if (file.exists()) return ShortcutResult::kExists;
    // NewOnly makes the open fail if the file appeared after the check above; asking again tells
    // that case from a real failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return file.exists() ? ShortcutResult::kExists : ShortcutResult::kFailed;
    }
    const QByteArray bytes = QByteArray::fromStdString(*text);
    // The flush belongs to the test, as a full disk may show only when the buffer is written out.
    const bool written = file.write(bytes) == bytes.size() && file.flush() &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
    if (written) return ShortcutResult::kWritten;
    // This removes a file created by this call, since NewOnly refuses an existing one.
    file.remove();
    return ShortcutResult::kFailed;
}

}  // namespace vopa
