/*
 * Builds a name pattern inside the temporary folder and lets the platform layer turn it into a
 * new, unique file or folder. Both makers first go through TempDirectory, which logs its own
 * failure, so they return without a second line when it gives back an empty string.
 */
#include "base/system/temp_file.h"

#include <cerrno>
#include <climits>

#include "base/logging/log.h"
#include "platform/temp_files.h"
#include "platform/user_folders.h"

namespace vopa {
namespace {

constexpr char kFilePattern[] = "vopa-XXXXXX.tmp";
// Has to match the text after the X's in kFilePattern, since it tells MakeUniqueFile how much of
// the end to leave alone.
constexpr int kFileSuffixLength = 4;  // ".tmp"
constexpr char kDirectoryPattern[] = "vopa-XXXXXX";

}  // namespace

std::string TempDirectory() {
    const std::string folder = platform::TemporaryFolder();
    // sizeof counts the terminating null, so the pattern takes 16 bytes and a folder of up to
    // PATH_MAX - 16 characters passes. The directory pattern is shorter and is covered by the same
    // test.
    if (folder.size() + sizeof kFilePattern > PATH_MAX) {
        VOPA_LOG_ERROR(GetTempFileLogComponent(), "GetTempPath failed: {}", ENAMETOOLONG);
        return {};
    }
    return folder;
}

bool MakeTempFile(std::string& path, const std::string& /*label*/) {
    const std::string folder = TempDirectory();
    if (folder.empty()) return false;
    path = folder + kFilePattern;
    if (const int error = platform::MakeUniqueFile(path, kFileSuffixLength); error != 0) {
        VOPA_LOG_ERROR(GetTempFileLogComponent(), "CreateFile failed for temp file: path:{}, error:{}", path, error);
        return false;
    }
    return true;
}

bool MakeTempDirectory(std::string& path) {
    const std::string folder = TempDirectory();
    if (folder.empty()) return false;
    path = folder + kDirectoryPattern;
    if (const int error = platform::MakeUniqueDirectory(path); error != 0) {
        VOPA_LOG_ERROR(GetTempFileLogComponent(), "CreateDirectory failed for temp folder: path:{}, error:{}", path,
                       error);
        return false;
    }
    return true;
}

const std::shared_ptr<LogComponent>& GetTempFileLogComponent() {
    static const auto component = Logger::Instance()->GetComponent("fstmp");
    return component;
}

}  // namespace vopa
