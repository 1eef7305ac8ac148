#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>

namespace vopa::platform {

// Reads the entry names of one folder, in the order the file system keeps
// them, "." and ".." included.
class DirectoryReader {
public:
    // Nothing when the folder cannot be opened.
    static std::unique_ptr<DirectoryReader> Open(const std::string& folder);

    // The next name; nothing at the end or when reading fails.
    std::optional<std::string> NextName();

private:
    struct Closer {
        void operator()(DIR* directory) const { closedir(directory); }
    };

    explicit DirectoryReader(DIR* directory) : directory_(directory) {}

    std::unique_ptr<DIR, Closer> directory_;
};

}  // namespace vopa::platform
