/*
 * Reads facts about the running system from uname, gethostname and the os-release file, giving an
 * empty string on failure. OsVariantId loads the file and leaves the parsing to OsReleaseValue.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vopa::platform {
namespace {

std::string Unquote(const std::string& value) {
    // A lone quote or unequal ends count as plain text and stay.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
        return value;
    }
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound spares the closing quote: in "a\" the backslash is the last inner character,
        // so it is kept as it is.
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        text += value[i];
    }
    return text;
}

}  // namespace

std::string KernelRelease() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return names.release;
}

std::string OsVariantId() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (!file) continue;
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // The first file that opens decides, even when it lacks the key.
        return OsReleaseValue(text, "VARIANT_ID");
    }
    return {};
}

std::string OsReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    const std::string prefix = key + "=";
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        // No early exit, so a later line replaces an earlier one.
        if (line.starts_with(prefix)) value = Unquote(line.substr(prefix.size()));
    }
    return value;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is never offered, so the zeroed array stays terminated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace vopa::platform
