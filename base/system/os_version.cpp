#include "base/system/os_version.h"

#include <charconv>
#include <string_view>

#include "platform/system_info.h"

namespace vopa {
namespace {

// The number at the start of `text`, after which `text` starts at the next
// field; nothing more is read once a field is not all digits.
bool NextNumber(std::string_view& text, int32_t& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.starts_with('.')) {
        text = {};
        return true;
    }
    text.remove_prefix(1);
    return true;
}

}  // namespace

OSVersion ParseOSVersion(const std::string& kernelRelease, const std::string& variantId) {
    OSVersion version;
    std::string_view rest = kernelRelease;
    for (int32_t* field : {&version.major, &version.minor, &version.build}) {
        if (rest.empty() || !NextNumber(rest, *field)) break;
    }
    if (version.major == 0) return {};
    version.isServer = variantId == "server";
    return version;
}

OSVersion QueryOSVersion() { return ParseOSVersion(platform::KernelRelease(), platform::OsVariantId()); }

OSVersion GetOSVersion() {
    static const OSVersion version = QueryOSVersion();
    return version;
}

}  // namespace vopa
