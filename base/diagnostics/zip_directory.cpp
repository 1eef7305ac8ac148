/*
 * Walks a folder and adds what it finds to an open archive, calling itself for each subfolder with
 * the longer prefix. Problems with single entries are logged and passed over, so the walk goes on
 * with the next one.
 */
#include "base/diagnostics/zip_directory.h"

#include "base/files/directory_iterator.h"
#include "base/files/zip_archive.h"
#include "base/logging/log.h"
#include "platform/file_system.h"

namespace vopa {
namespace {

// Gives the part after the last separator, or the whole path when there is none.
std::string NameOf(const std::string& path) {
    const auto separator = path.rfind(platform::kPathSeparator);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

bool ZipAddDirectory(ZipArchive& archive, const std::string& prefix, const std::string& folder) {
    const auto& log = GetZipLogComponent();
    if (!prefix.empty()) {
        const auto status = platform::StatPath(folder);
        // When the status cannot be read the entry is still added, with time 0.
        if (!archive.AddDirectoryEntry(prefix + "/", status ? status->modifiedSeconds : 0)) {
            VOPA_LOG_ERROR(log, "Could not add directory entry into archive");
            return false;
        }
    }
    DirectoryIterator entries(folder);
    for (std::string path; entries.Next(path);) {
        const std::string name = NameOf(path);
        // Entry names are joined with "/", the separator of the ZIP format, whatever the platform
        // uses in paths.
        const std::string entryName = prefix.empty() ? name : prefix + "/" + name;
        const auto status = platform::StatPath(path);
        // An entry without a readable status takes the file branch, where a failed add is logged.
        if (status && status->isDirectory) {
            // False here means that the subfolder's own entry failed, so none of its contents were
            // added; its siblings still follow.
            if (!ZipAddDirectory(archive, entryName, path)) VOPA_LOG_ERROR(log, "Failed to add directory: {}", path);
        } else if (!archive.AddFile(entryName, path)) {
            VOPA_LOG_ERROR(log, "Unable to add file: {}", path);
        }
    }
    return true;
}

const std::shared_ptr<LogComponent>& GetZipLogComponent() {
    // The component is fetched once, on the first call, and the same pointer is returned from then
    // on.
    static const auto component = Logger::Instance()->GetComponent("zip");
    return component;
}

}  // namespace vopa
