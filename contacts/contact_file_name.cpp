#include "contacts/contact_file_name.h"

#include "contacts/sanitize_file_name.h"

namespace vopa {

std::string_view ContactKindWord(int typeCode) {
    switch (typeCode) {
        case 1: return "Computer";
        case 2: return "SSHServer";
        case 3: return "TSGateway";
        default: return "Contact";
    }
}

std::string ContactFileName(int typeCode, std::string_view displayName, std::string_view uniqueId) {
    std::string text(ContactKindWord(typeCode));
    text += " - ";
    text += displayName;
    text += " - ";
    text += uniqueId;
    return SanitizeFileName(text) + "." + kContactFileExtension;
}

}  // namespace vopa
