/*
 * Gives a test a uniquely named file that exists from construction until destruction. An empty
 * path_ records that creation failed, and both ok() and the destructor rely on that.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vopa::testing {

// An owner-only temporary file, removed when the object goes away.
class TemporaryFile {
public:
    TemporaryFile() {
        const char* folder = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkstemp overwrites the six X's in place, so
        // path_ ends up holding the real name.
        path_ = std::string(folder && *folder ? folder : "/tmp") + "/vopa-test-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd >= 0) close(fd);
        else path_.clear();
    }
    // A copy would unlink the same path a second time.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

    bool Write(const std::string& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

}  // namespace vopa::testing
