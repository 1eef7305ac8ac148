/*
 * Scans the argument once and copies it between quotes, counting each run of backslashes to decide
 * how many to write.
 */
#include "base/strings/command_line.h"

namespace vopa {

std::string QuoteCommandLineArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    // Has no end condition since a run can reach the end inside the body; the break below is the
    // exit.
    for (std::size_t pos = 0;; ++pos) {
        std::size_t backslashes = 0;
        while (pos < argument.size() && argument[pos] == '\\') ++backslashes, ++pos;
        if (pos == argument.size()) {
            // Doubled so the closing quote stays a quote.
            quoted.append(backslashes * 2, '\\');
            break;
        }
        if (argument[pos] == '"') {
            // One backslash before a quote becomes 1 * 2 + 1 = 3.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        quoted.push_back(argument[pos]);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace vopa
