/*
 * Shortens and lower-cases the platform's host name; one that begins with a dot also ends up as
 * "unknown".
 */
#include "base/system/computer_name.h"

#include "base/strings/string_util.h"
#include "platform/system_info.h"

namespace vopa {

std::string LocalComputerName() {
    std::string name = platform::HostName();
    name = name.substr(0, name.find('.'));
    return name.empty() ? "unknown" : ToLower(name);
}

}  // namespace vopa
