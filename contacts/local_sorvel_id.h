#pragma once

#include <string>

namespace vopa {

// This machine's own SorvelId, as the host software here registered it
// (ReadSorvelId). Read again while it is empty, kept once it is not. Safe to
// ask from several threads at once.
std::string LocalSorvelId();

}  // namespace vopa
