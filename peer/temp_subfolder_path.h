#pragma once

#include <string>

namespace vopa {

// "<folder>/<file>" inside this user's own temporary folder (the folder
// alone for an empty file name), the folder made when missing; empty when
// it cannot be made.
std::string GetTempSubfolderPath(const std::string& folderName, const std::string& fileName);

}  // namespace vopa
