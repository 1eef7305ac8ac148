#pragma once

#include <string>
#include <string_view>

namespace vopa {

// A copy of `text` fit to be a file name: every ".", ":", "*", "?", "\",
// "/", double quote, "<", ">" and "|" becomes "_", and so do the device
// words "LPT", "CON" and "COM" (exactly, case-sensitively). The texts are
// replaced one after the other in that order, each scan resuming after the
// "_" it inserted. Zero bytes, which no file name can hold, are dropped.
// Nothing else is touched.
std::string SanitizeFileName(std::string_view text);

}  // namespace vopa
