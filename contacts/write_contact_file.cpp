#include "contacts/write_contact_file.h"

#include "platform/file_system.h"

namespace vopa {

int WriteContactFile(const std::string& path, std::string_view text) {
    return platform::ReplaceFileContent(path, text, kContactFileMode);
}

}  // namespace vopa
