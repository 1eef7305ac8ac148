/*
 * Passes the text to the platform's atomic replace with the contact file mode.
 */
#include "contacts/write_contact_file.h"

#include "platform/owner_only_file.h"

namespace vopa {

int WriteContactFile(const std::string& path, std::string_view text) {
    return platform::ReplaceFileAtomically(path, text, kContactFileMode);
}

}  // namespace vopa
