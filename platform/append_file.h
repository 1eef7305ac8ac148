#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vopa::platform {

// A file opened for appending, written without user-space buffering so that
// what was written survives a crash of the process.
class AppendFile {
public:
    // Opens or creates `path` and gives it exactly `mode`; a new file never
    // exists with a wider mode. Nothing when it cannot be opened.
    static std::unique_ptr<AppendFile> Open(const std::string& path, unsigned mode);

    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Appends all of `data` in one write where the system allows.
    bool Write(std::string_view data);

    // Whether the file has been deleted since it was opened.
    bool IsRemoved() const;

private:
    explicit AppendFile(int fd) : fd_(fd) {}

    const int fd_;
};

}  // namespace vopa::platform
