#include "store/registry_key_path.h"

#include <QString>

namespace vopa::platform {

bool IsValidKeyPath(std::string_view path) {
    if (path.empty()) return true;
    std::size_t depth = 1;
    std::size_t nameBytes = 0;
    std::size_t nameCharacters = 0;
    for (const char c : path) {
        if (c == '\\') {
            if (nameBytes == 0 || ++depth > kMaxKeyDepth) return false;
            nameBytes = nameCharacters = 0;
            continue;
        }
        ++nameBytes;
        // A continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++nameCharacters > kMaxKeyNameCharacters) return false;
    }
    return nameBytes > 0;
}

std::string JoinKeyPath(std::string_view parent, std::string_view child) {
    if (parent.empty()) return std::string(child);
    if (child.empty()) return std::string(parent);
    std::string joined(parent);
    joined += '\\';
    joined += child;
    return joined;
}

std::string FoldRegistryName(std::string_view name) {
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string folded(name);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<int>(name.size())).toCaseFolded().toStdString();
}

}  // namespace vopa::platform
