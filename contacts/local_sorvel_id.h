#pragma once

#include <string>

namespace vopa {

// This machine's own SorvelId, as the host software here registered it
// (ReadSorvelId). Read again while it is empty, kept once it is not. For
// the user-interface thread only.
std::string LocalSorvelId();

}  // namespace vopa
