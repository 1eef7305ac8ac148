/*
 * Picks the newest matching file by modification time and reads at most its last kLogTailBytes
 * bytes; failing to find, open, measure, position or read it gives the same fixed text.
 */
#include "base/logging/latest_log.h"

#include <algorithm>
#include <fstream>

#include "base/files/file_info.h"
#include "base/files/path.h"

namespace vopa {
namespace {

constexpr char kNotAvailable[] = "Not available";

}  // namespace

std::string ReadLatestLog(const std::string& folder, const std::string& prefix, const std::string& extension) {
    const auto files = ListFiles(folder, prefix, extension);
    const auto newest = std::max_element(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) {
        return a.modified < b.modified;
    });
    if (newest == files.end()) return kNotAvailable;

    // Opened at the end, so tellg gives the size.
    std::ifstream file(PathJoin(folder, newest->name), std::ios::binary | std::ios::ate);
    if (!file) return kNotAvailable;
    const std::streamoff size = file.tellg();
    if (size < 0) return kNotAvailable;
    const auto length = std::min(static_cast<std::size_t>(size), kLogTailBytes);
    // A file of 20,000 bytes is read from offset 3,616.
    if (!file.seekg(size - static_cast<std::streamoff>(length))) return kNotAvailable;
    std::string tail(length, '\0');
    file.read(tail.data(), static_cast<std::streamsize>(length));
    if (file.bad() || (file.fail() && !file.eof())) return kNotAvailable;
    // Reaching the end early is no failure: if the file shrank after it was measured, the text is
    // cut to what was read.
    tail.resize(static_cast<std::size_t>(file.gcount()));
    return tail;
}

}  // namespace vopa
