#pragma once

#include <string>

#include "base/streams/file_output_stream.h"

namespace vopa {

// The .rdp file of one launch, deleted with this object.
class TempRdpFile {
public:
    TempRdpFile() = default;
    ~TempRdpFile();
    TempRdpFile(const TempRdpFile&) = delete;
    TempRdpFile& operator=(const TempRdpFile&) = delete;

    // A new owner-only file in the temporary folder, opened for writing; its
    // name ends in ".rdp", which the RDP client goes by. False, with the
    // path empty, when it cannot be made.
    bool Create();

    const std::string& path() const { return path_; }
    FileOutputStream& stream() { return stream_; }

private:
    std::string path_;
    FileOutputStream stream_;
};

}  // namespace vopa
