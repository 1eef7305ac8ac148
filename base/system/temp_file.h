#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"

namespace vopa {

// The folder for temporary files, ending with the path separator; empty,
// with an ERROR on "fstmp", when its path is too long to hold a file.
std::string TempDirectory();

// Creates a new, empty, owner-only file "vopa-XXXXXX.tmp" (six random
// characters) in TempDirectory and stores its path in `path`. False on
// failure, with an ERROR on "fstmp"; `path` then holds the name tried, or is
// unchanged when there is no temporary folder. `label` names the caller's
// use ("tmp", "rdp"); the name does not contain it.
bool MakeTempFile(std::string& path, const std::string& label);

// Creates a new folder "vopa-XXXXXX" in TempDirectory that only its owner
// may use, and stores its path in `path`; like MakeTempFile otherwise.
bool MakeTempDirectory(std::string& path);

// The component "fstmp".
const std::shared_ptr<LogComponent>& GetTempFileLogComponent();

}  // namespace vopa
