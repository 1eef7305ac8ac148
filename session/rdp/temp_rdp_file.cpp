/*
 * Makes the file in two steps, a temporary file and then a rename, and records the path only once
 * the rename has worked. A failed step unlinks what exists by then.
 */
#include "session/rdp/temp_rdp_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "base/system/temp_file.h"

namespace vopa {
namespace {

// "….tmp" becomes "….rdp"; false when the new name is taken.
bool RenameToRdp(std::string& path) {
    // `path` changes only on success, so after a failure the caller can still unlink the old name.
    const size_t dot = path.rfind('.');
    const std::string renamed = path.substr(0, dot) + ".rdp";
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) != 0) return false;
    path = renamed;
    return true;
}

}  // namespace

TempRdpFile::~TempRdpFile() {
    stream_.Close();
    if (!path_.empty()) unlink(path_.c_str());
}

bool TempRdpFile::Create() {
    std::string path;
    if (!MakeTempFile(path, "rdp")) return false;
    if (!RenameToRdp(path)) {
        unlink(path.c_str());
        return false;
    }
    path_ = path;
    if (!stream_.Open(path_, "w+b")) {
        unlink(path_.c_str());
        path_.clear();
        return false;
    }
    return true;
}

}  // namespace vopa
