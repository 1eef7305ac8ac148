#pragma once

#include <string>

namespace vopa {

// An open link as a log may show it: its password and its access code
// ("authcode") read "XXXX". A text without a scheme (a computer file's path)
// stays as it is.
std::string MaskedLink(const std::string& text);

}  // namespace vopa
