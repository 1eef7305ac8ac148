/*
 * Joins the parts of the path and creates at most one folder level, never the file itself.
 */
#include "peer/temp_subfolder_path.h"

#include <sys/stat.h>

#include "platform/user_temp_folder.h"

namespace vopa {

std::string GetTempSubfolderPath(const std::string& folderName, const std::string& fileName) {
    const std::string base = platform::UserTemporaryFolder();
    if (base.empty()) return {};
    // Joined without a separator, so the base has to end with one.
    const std::string folder = base + folderName;
    struct stat status {};
    // 0700 gives access to the owner alone.
    if (::stat(folder.c_str(), &status) != 0 && ::mkdir(folder.c_str(), 0700) != 0) return {};
    return fileName.empty() ? folder : folder + "/" + fileName;
}

}  // namespace vopa
