/*
 * Checks, joins and case-folds key paths and names. Paths are UTF-8 with backslashes between
 * names, and the empty path is the root key. Folding gives the form under which names differing
 * only in case are the same; plain ASCII is folded directly and anything else through Qt.
 */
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
            // No bytes since the last backslash means an empty name, as in a leading or doubled
            // one.
            if (nameBytes == 0 || ++depth > kMaxKeyDepth) return false;
            nameBytes = nameCharacters = 0;
            continue;
        }
        ++nameBytes;
        // A continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++nameCharacters > kMaxKeyNameCharacters) return false;
    }
    // False for a path that ends in a backslash.
    return nameBytes > 0;
}

std::string JoinKeyPath(std::string_view parent, std::string_view child) {
    // The root adds no backslash, since a leading one would make the path invalid.
    if (parent.empty()) return std::string(child);
    if (child.empty()) return std::string(parent);
    std::string joined(parent);
    joined += '\\';
    joined += child;
    return joined;
}

namespace {

bool IsAscii(std::string_view name) {
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    return ascii;
}

// ASCII folds letter by letter.
void FoldAscii(std::string_view name, char* out) {
    for (const char c : name) *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string FoldRegistryName(std::string_view name) {
    if (IsAscii(name)) {
        std::string folded(name.size(), '\0');
        FoldAscii(name, folded.data());
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<int>(name.size())).toCaseFolded().toStdString();
}

// Short ASCII names are folded into the object's own buffer without allocating; longer or
// non-ASCII ones go to `long_`. `onStack_` tells which of the two holds the result, which is the
// same as FoldRegistryName's either way.
FoldedName::FoldedName(std::string_view name) {
    if (name.size() <= buffer_.size() && IsAscii(name)) {
        FoldAscii(name, buffer_.data());
        size_ = name.size();
        onStack_ = true;
    } else {
        long_ = FoldRegistryName(name);
    }
}

}  // namespace vopa::platform
