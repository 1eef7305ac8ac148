#pragma once

#include <QString>

#include <string>

namespace vopa {

// The statistics text as the status-bar label shows it (rich text): spaces
// kept as non-breaking spaces, a phrase between angle brackets in red without
// its brackets, line breaks as break tags.
QString FormatStatusBarText(const std::string& text);

}  // namespace vopa
