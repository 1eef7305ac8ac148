#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The argument as it must appear in a Windows command line, where the
// started program splits its own command line: enclosed in double quotes
// when it is empty or holds a space, tab, line feed, vertical tab or double
// quote, with backslashes doubled where they come before a quote.
std::string QuoteCommandLineArgument(std::string_view argument);

}  // namespace vopa
