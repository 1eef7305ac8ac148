#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"

namespace vopa {

class ZipArchive;

// Adds everything in `folder` to `archive`: files under their names, each
// subfolder as an entry "<name>/" followed by its contents under
// "<name>/<entry>", all below `prefix` (nothing when it is empty; a
// non-empty prefix gets its own entry "<prefix>/" first). A file or
// subfolder that cannot be added is reported on "zip" and skipped. False
// only when the entry of a non-empty prefix cannot be added.
bool ZipAddDirectory(ZipArchive& archive, const std::string& prefix, const std::string& folder);

// The component "zip".
const std::shared_ptr<LogComponent>& GetZipLogComponent();

}  // namespace vopa
