#pragma once

#include <string>

namespace vopa {

// This computer's short name (the host name up to its first dot) with ASCII
// letters in lower case, or "unknown".
std::string LocalComputerName();

}  // namespace vopa
