/*
 * Builds the archive in a fresh temporary folder and hands that folder out only once the archive
 * is finalized.
 */
#include "base/diagnostics/log_bundle.h"

#include "base/diagnostics/zip_directory.h"
#include "base/files/path.h"
#include "base/files/zip_archive.h"
#include "base/logging/log.h"
#include "base/system/temp_file.h"
#include "platform/file_system.h"

namespace vopa {

bool CreateLogBundle(const std::string& logFolder, std::string& bundleFolder) {
    std::string folder;
    if (!MakeTempDirectory(folder)) return false;
    const std::string archivePath = PathJoin(folder, kLogBundleFileName);
    ZipArchive archive;
    // Files that ZipAddDirectory skips do not fail the bundle: with an empty prefix it returns
    // true, so only Open or Finalize can make this false.
    const bool written = archive.Open(archivePath) && ZipAddDirectory(archive, "", logFolder) && archive.Finalize();
    if (!written) {
        // The archive is ended first, then the file goes, then the folder that held it.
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
