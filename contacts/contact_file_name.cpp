#include "contacts/contact_file_name.h"

#include "contacts/sanitize_file_name.h"

namespace vopa {
namespace {

constexpr std::string_view kSeparator = " - ";

// Cuts `text` to at most `limit` bytes, backing off to the start of the
// UTF-8 character the cut would split.
void CutToLength(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t cut = limit;
    const auto isContinuation = [&text](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    // A UTF-8 character has at most three continuation bytes.
    for (int step = 0; step < 3 && cut > 0 && isContinuation(cut); ++step) --cut;
    text.resize(cut);
}

}  // namespace

std::string_view ContactKindWord(int typeCode) {
    switch (typeCode) {
        case 1: return "Computer";
        case 2: return "SSHServer";
        case 3: return "TSGateway";
        default: return "Contact";
    }
}

std::string ContactFileName(int typeCode, std::string_view displayName, std::string_view uniqueId) {
    // No text the sanitiser replaces can span a separator, so the parts can
    // be sanitised, and shortened, one by one.
    const std::string_view kind = ContactKindWord(typeCode);
    const std::string extension = std::string(".") + kContactFileExtension;
    std::string name = SanitizeFileName(displayName);
    std::string id = SanitizeFileName(uniqueId);
    const std::size_t room = kMaxContactFileNameBytes - kind.size() - 2 * kSeparator.size() - extension.size();
    // The id is what keeps the files of equally named computers apart.
    CutToLength(id, room);
    CutToLength(name, room - id.size());

    std::string fileName(kind);
    fileName += kSeparator;
    fileName += name;
    fileName += kSeparator;
    fileName += id;
    fileName += extension;
    return fileName;
}

}  // namespace vopa
