/*
 * Packs a log folder into an archive inside a fresh temporary folder; the caller gets that folder
 * on success, and a failure removes both.
 */
#include "base/log_bundle.h"

#include "base/log.h"
#include "base/path.h"
#include "base/temp_file.h"
#include "base/zip_archive.h"
#include "base/zip_directory.h"
#include "platform/file_system.h"

namespace vopa {

bool CreateLogBundle(const std::string& logFolder, std::string& bundleFolder) {
    std::string folder;
    if (!MakeTempDirectory(folder)) return false;
    const std::string archivePath = PathJoin(folder, kLogBundleFileName);
    ZipArchive archive;
    const bool written = archive.Open(archivePath) && ZipAddDirectory(archive, "", logFolder) && archive.Finalize();
    if (!written) {
        // Ends the writer before its file is removed, whichever of the three steps failed; after
        // Finalize this does nothing.
        EndZipArchive(archive);
        VOPA_LOG_ERROR(GetZipLogComponent(), "Could not write archive: {}", archivePath);
        platform::RemoveFile(archivePath);
        platform::RemoveDirectory(folder);
        return false;
    }
    bundleFolder = folder;
    return true;
}

}  // namespace vopa
