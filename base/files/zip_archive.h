#pragma once

#include <cstdint>
#include <string>

namespace vopa {

// A zip archive being written to a file. Entries are deflated (level 6),
// carry their modification times and have UTF-8 names. Destroying it ends
// the writer and closes the file, finalised or not.
class ZipArchive {
public:
    ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Starts a new archive at `path`, replacing any file there.
    bool Open(const std::string& path);

    // A folder entry `name`, which ends with "/"; no data.
    bool AddDirectoryEntry(const std::string& name, int64_t modifiedSeconds);

    // The file at `path` under `name`. False when it cannot be read; the
    // archive then has no entry for it, unless reading broke off midway,
    // which leaves the part read so far.
    bool AddFile(const std::string& name, const std::string& path);

    // Writes the archive's directory and closes the file; afterwards the
    // archive is ended. False when the file could not be completed.
    bool Finalize();

private:
    friend void EndZipArchive(ZipArchive& archive);

    void* writer_ = nullptr;  // minizip's zipFile
};

// Ends the writer and closes the file of `archive`; nothing when it was
// never opened or has already been ended.
void EndZipArchive(ZipArchive& archive);

}  // namespace vopa
