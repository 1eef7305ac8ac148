#pragma once

#include <memory>
#include <string>

namespace vopa::platform {
class DirectoryReader;
}

namespace vopa {

// Lists the entries of one folder once, files and sub-folders alike, as full
// paths, without "." and "..".
class DirectoryIterator {
public:
    explicit DirectoryIterator(std::string folder);
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;
    ~DirectoryIterator();

    // The next entry's full path; false at the end. A folder that cannot be
    // read gives false, and the next call tries to open it again.
    bool Next(std::string& path);

private:
    const std::string folder_;
    std::unique_ptr<platform::DirectoryReader> reader_;
};

}  // namespace vopa
