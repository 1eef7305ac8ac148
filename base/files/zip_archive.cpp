/*
 * Writes zip files through minizip. Open creates the writer, the Add calls each open and close one
 * entry, and Finalize completes the file. Finalize and EndZipArchive both clear writer_, after
 * which adding fails until Open is called again.
 */
#include "base/files/zip_archive.h"

#include <minizip/zip.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>

#include "platform/file_system.h"

namespace vopa {
namespace {

constexpr int kCompressionLevel = 6;
constexpr uLong kUtf8NamesFlag = 1u << 11;
constexpr uLong kDosDirectoryAttribute = 0x10;
// From this size on, the 32-bit size fields no longer suffice and the entry needs zip64 fields.
constexpr int64_t kZip64Threshold = 0xffffffffLL;

// Zip times are local wall-clock times from 1980 on, to two seconds.
zip_fileinfo FileInfoFor(int64_t modifiedSeconds) {
    zip_fileinfo info{};
    const time_t seconds = static_cast<time_t>(modifiedSeconds);
    std::tm local{};
    // tm_year counts from 1900, so 80 is 1980; earlier or unconvertible times become 1 January
    // 1980, month 0.
    if (!localtime_r(&seconds, &local) || local.tm_year < 80) {
        info.tmz_date = {0, 0, 0, 1, 0, 1980};
        return info;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

bool OpenEntry(zipFile writer, const std::string& name, const zip_fileinfo& info, bool zip64) {
    // Negative window bits give raw deflate data without a zlib header, as zip entries need.
    return zipOpenNewFileInZip4_64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   kCompressionLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                   0, kUtf8NamesFlag, zip64 ? 1 : 0) == ZIP_OK;
}

}  // namespace

ZipArchive::~ZipArchive() { EndZipArchive(*this); }

bool ZipArchive::Open(const std::string& path) {
    EndZipArchive(*this);
    writer_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    return writer_ != nullptr;
}

bool ZipArchive::AddDirectoryEntry(const std::string& name, int64_t modifiedSeconds) {
    if (!writer_) return false;
    zip_fileinfo info = FileInfoFor(modifiedSeconds);
    info.external_fa = kDosDirectoryAttribute;
    return OpenEntry(writer_, name, info, false) && zipCloseFileInZip(writer_) == ZIP_OK;
}

bool ZipArchive::AddFile(const std::string& name, const std::string& path) {
    if (!writer_) return false;
    const auto status = platform::StatPath(path);
    // Only regular files: reading a pipe or device could block for ever.
    if (!status || !status->isRegularFile) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // The zip64 choice must be made before any data is written, so it rests on the size from
    // StatPath.
    if (!OpenEntry(writer_, name, FileInfoFor(status->modifiedSeconds), status->size >= kZip64Threshold)) {
        return false;
    }
    std::array<char, 64 * 1024> buffer;
    bool written = true;
    while (written && file) {
        file.read(buffer.data(), buffer.size());
        const auto count = static_cast<unsigned>(file.gcount());
        // The last, short read sets eof and fail but still delivers bytes, so count decides, not
        // the stream state.
        if (count > 0) written = zipWriteInFileInZip(writer_, buffer.data(), count) == ZIP_OK;
    }
    const bool readWhole = file.eof() && !file.bad();
    // Closing stands first so that it also happens after a failed write or read.
    return zipCloseFileInZip(writer_) == ZIP_OK && written && readWhole;
}

bool ZipArchive::Finalize() {
    if (!writer_) return false;
    const int result = zipClose(writer_, nullptr);
    // minizip frees the writer even when closing fails, so it must not be closed again.
    writer_ = nullptr;
    return result == ZIP_OK;
}

void EndZipArchive(ZipArchive& archive) {
    if (!archive.writer_) return;
    zipClose(archive.writer_, nullptr);
    archive.writer_ = nullptr;
}

}  // namespace vopa
